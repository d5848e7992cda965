"""The window game's command line with no display at all: --help and --version print to standard
output and exit 0, a bad command line prints one line and the usage to standard error and exits
2. It runs in an empty folder with every display variable taken away, so any attempt to start
the game would end with status 1 instead.

usage: options_test.py GAME VERSION"""
import os
import subprocess
import sys
import tempfile

HELP_MUST_NAME = ("usage: karvold", "--scale N", "--scale auto", "--fullscreen", "--help",
                  "--version", "Keys:", "Escape", "F11", "Alt+Enter", " P ", " M ",
                  "--data DIR")

# (arguments, what the one error line must name)
BAD = [
    (["--bogus"], "'--bogus'"),
    (["-h"], "'-h'"),
    (["play"], "'play'"),
    (["--scale"], "'--scale'"),
    (["--scale", "0"], "'0'"),
    (["--scale", "9"], "'9'"),
    (["--scale", "2x"], "'2x'"),
    (["--scale", "-1"], "'-1'"),
    (["--scale", ""], "''"),
    (["--scale="], "''"),
    (["--scale", "100000000000000000000"], "'100000000000000000000'"),
    (["--scalex", "2"], "'--scalex'"),
    (["--fullscreen=1"], "'--fullscreen=1'"),
    (["--scale", "3", "--fullscreen", "--bogus"], "'--bogus'"),
    (["--help", "--scale", "auto!"], "'auto!'"),
    (["--data"], "'--data'"),
    (["--data", ""], "'--data'"),
    (["--data="], "'--data='"),
]


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def run(game, args, stdout=subprocess.PIPE, extra_env=None):
    env = dict(os.environ, SDL_VIDEODRIVER="x11", **(extra_env or {}))
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"):
        env.pop(name, None)
    with tempfile.TemporaryDirectory() as work:
        # --help reads the settings for the keys as bound: never the player's own.
        env["XDG_CONFIG_HOME"] = os.path.join(work, "no-config")
        result = subprocess.run([game] + args, cwd=work, env=env, stdout=stdout,
                                stderr=subprocess.PIPE, timeout=20)
        if os.listdir(work):
            fail("%s left files behind: %s" % (args, os.listdir(work)))
    return result


def check_good(game, args, expect_out):
    result = run(game, args)
    out = result.stdout.decode()
    if result.returncode != 0 or result.stderr:
        fail("%s: status %d, stderr %r" % (args, result.returncode, result.stderr[:200]))
    missing = [text for text in expect_out if text not in out]
    if missing:
        fail("%s: the output lacks %s" % (args, missing))
    return out


def check_own_files(game):
    """--config and --record never name the game's own files: --config the table (a save would
    append settings after its end), --record the settings' temporary name (the next save would
    clear it as a leftover). One line each and status 1, before any display is looked for, and
    the file is as it was."""
    env = dict(os.environ, SDL_VIDEODRIVER="x11")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"):
        env.pop(name, None)
    with tempfile.TemporaryDirectory() as work:
        data = os.path.join(work, "data", "karvold")
        config = os.path.join(work, "config", "karvold")
        os.makedirs(data)
        os.makedirs(config)
        env.update(XDG_DATA_HOME=os.path.dirname(data), XDG_CONFIG_HOME=os.path.dirname(config))
        table = os.path.join(data, "karv_top.txt")
        with open(table, "w") as f:
            f.write("karvold top-ten 1\nend\n")
        cases = [(["--config", table], table, "cannot keep the settings in"),
                 (["--record", os.path.join(config, "karvold.cfg.tmp")],
                  os.path.join(config, "karvold.cfg.tmp"), "cannot record to")]
        for args, path, words in cases:
            result = subprocess.run([game] + args, cwd=work, env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=20)
            want = "karvold: %s '%s': it is one of the game's own files\n" % (words, path)
            if result.returncode != 1 or result.stderr.decode() != want:
                fail("%s: status %d, stderr %r" % (args, result.returncode, result.stderr))
        with open(table) as f:
            if f.read() != "karvold top-ten 1\nend\n":
                fail("the refused --config changed the table")
        if os.listdir(config) != []:
            fail("a refused --record left %s" % os.listdir(config))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    game, version = sys.argv[1], sys.argv[2]
    help_text = check_good(game, ["--help"], HELP_MUST_NAME)
    for args in (["--scale", "3", "--fullscreen", "--help"], ["--scale=auto", "--help"],
                 ["--version", "--help"]):
        if check_good(game, args, ()) != help_text:
            fail("%s does not print the help" % args)
    for args in (["--version"], ["--scale", "8", "--version"]):
        out = check_good(game, args, ())
        if out != "karvold %s\n" % version:
            fail("%s printed %r, not 'karvold %s'" % (args, out, version))

    usage = help_text.split("\nKeys:")[0]
    for args, named in BAD:
        result = run(game, args)
        err = result.stderr.decode()
        first, _, rest = err.partition("\n")
        if result.returncode != 2 or result.stdout:
            fail("%s: status %d, stdout %r" % (args, result.returncode, result.stdout[:200]))
        if not first.startswith("karvold: ") or named not in first:
            fail("%s: the error line %r does not name %s" % (args, first, named))
        if rest.rstrip("\n") != usage.rstrip("\n"):
            fail("%s: the usage does not follow the error line: %r" % (args, rest[:200]))

    # A folder name too long to hold the game's files ends the start with one line, before any
    # display is looked for; the score never lands anywhere else (run() checks the working
    # directory).
    for length in (4079, 4091, 5000):
        for args, extra in (([], {"XDG_DATA_HOME": "/" + "d" * (length - 1)}),
                            (["--data", "/" + "d" * (length - 1)], {})):
            result = run(game, args, extra_env=extra)
            err = result.stderr.decode()
            if result.returncode != 1 or err.count("\n") != 1 or "too long a name" not in err:
                fail("a %d-character %s: status %d, stderr %r"
                     % (length, "data folder" if args else "XDG_DATA_HOME", result.returncode,
                        err[:200]))

    check_own_files(game)

    # Help that cannot be written is a failure, not a success.
    with open("/dev/full", "wb") as full:
        result = run(game, ["--help"], stdout=full)
    if result.returncode == 0 or not result.stderr:
        fail("--help into a full device: status %d, stderr %r" % (result.returncode,
                                                                 result.stderr))
    print("ok")


if __name__ == "__main__":
    main()
