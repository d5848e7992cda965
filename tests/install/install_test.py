"""The installed game: what `cmake --install` puts into a scratch prefix (checked by the
desktop's and AppStream's own validators, the manual page against --help), the Debian package
(lintian, its dependencies), and the installed game under Xvfb: where it reads its files and
keeps its high score.

usage: install_test.py CASE BUILD_DIR CMAKE CPACK BINDIR"""
import atexit
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
import harness  # noqa: E402
from harness import fail, poll  # noqa: E402

INSTALLED = (
    "share/applications/karvold.desktop",
    "share/metainfo/karvold.metainfo.xml",
    "share/man/man6/karvold.6.gz",
    "share/man/man6/karvold-sim.6.gz",
    "share/doc/karvold/copyright",
) + tuple("share/karvold/" + name for name in harness.GAME_FILES) + tuple(
    "share/icons/hicolor/%dx%d/apps/karvold.png" % (size, size)
    for size in (16, 32, 48, 64, 128, 256))


def scratch(prefix):
    folder = tempfile.mkdtemp(prefix="karvold-" + prefix + "-")
    atexit.register(shutil.rmtree, folder, True)
    return folder


def run(*args, **kwargs):
    result = subprocess.run(list(args), capture_output=True, text=True, timeout=120, **kwargs)
    return result.returncode, result.stdout + result.stderr


def install(build, cmake):
    prefix = scratch("prefix")
    rc, out = run(cmake, "--install", build, "--prefix", prefix)
    if rc != 0:
        fail("cmake --install failed:\n" + out)
    return prefix


def read_bmp(path):
    """The pixels (0xRRGGBB, row by row from the top) of an uncompressed 24-bit BMP."""
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24:
        fail("%s: %d bits a pixel, the test reads 24" % (path, bits))
    row_size = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        stored = abs(height) - 1 - y if height > 0 else y
        at = offset + stored * row_size
        rows.append([data[at + 3 * x + 2] << 16 | data[at + 3 * x + 1] << 8 | data[at + 3 * x]
                     for x in range(width)])
    return rows


def shows(session, rows):
    width, height, pixel = session.screenshot()
    if (width, height) != (len(rows[0]), len(rows)):
        return False
    return all(pixel(x, y) == c for y, row in enumerate(rows) for x, c in enumerate(row))


def stored_score(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != 4:
        fail("%s holds %d bytes, not 4" % (path, len(data)))
    return struct.unpack("<i", data)[0]


def case_files(build, cmake, cpack, bindir):
    """Every file in its place, each icon a PNG of its folder's size; the desktop entry and the AppStream record pass their
    validators; the desktop entry's program and icon are installed; the manual page renders
    cleanly and names every option, key and button that --help lists."""
    prefix = install(build, cmake)
    for path in INSTALLED + (bindir + "/karvold", bindir + "/karvold-sim"):
        if not os.path.isfile(os.path.join(prefix, path)):
            fail("not installed: " + path)
    for path in INSTALLED:
        if "/hicolor/" in path:
            with open(os.path.join(prefix, path), "rb") as f:
                head = f.read(24)
            size = int(path.split("/")[3].split("x")[0])
            if head[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", head[16:24]) != (size, size):
                fail("%s is not a %d x %d PNG" % (path, size, size))
    desktop = os.path.join(prefix, INSTALLED[0])
    for tool in (["desktop-file-validate", desktop],
                 ["appstreamcli", "validate", "--no-net", os.path.join(prefix, INSTALLED[1])]):
        rc, out = run(*tool)
        if rc != 0 or ("desktop" in tool[0] and out.strip()):
            fail("%s:\n%s" % (" ".join(tool), out))
    with open(desktop) as f:
        entry = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    if not os.path.isfile(os.path.join(prefix, bindir, entry["Exec"].split()[0])):
        fail("the desktop entry runs %r, which is not installed" % entry["Exec"])
    if not os.path.isfile(os.path.join(prefix, "share/icons/hicolor/32x32/apps",
                                       entry["Icon"] + ".png")):
        fail("the desktop entry's icon %r is not installed" % entry["Icon"])
    rc, help_text = run(os.path.join(prefix, bindir, "karvold"), "--help")
    if rc != 0:
        fail("karvold --help: status %d" % rc)
    # Every option, and every key and button of the keys' and controller's lists.
    options = {line.split()[0] for line in help_text.splitlines() if line.startswith("  --")}
    names = set()
    for line in help_text.splitlines():
        if line.startswith("  ") and not line.startswith("  --"):
            for name in re.split(r", | with ", re.split(r"  +", line.strip())[0]):
                names.add(name.lower())
    for page in ("karvold.6.gz", "karvold-sim.6.gz"):
        rc, text = run("man", "--warnings", "-l", os.path.join(prefix, "share/man/man6", page),
                       env=dict(os.environ, MANWIDTH="80", LC_ALL="C"))
        if rc != 0 or "warning" in text:
            fail("man %s: status %d\n%s" % (page, rc, text[-2000:]))
        missing = [option for option in options if option not in text]
        missing += [name for name in names if name not in text.lower()]
        if page == "karvold.6.gz" and missing:
            fail("the manual page does not explain %s" % ", ".join(sorted(missing)))


def case_package(build, cmake, cpack, bindir):
    """The package: lintian finds no error; it depends on the SDL2 run-time library and on
    nothing of the build; everything lies under /usr."""
    out_dir = scratch("package")
    rc, out = run(cpack, "-B", out_dir, cwd=build)
    debs = [name for name in os.listdir(out_dir) if name.endswith(".deb")]
    if rc != 0 or len(debs) != 1:
        fail("cpack made %s:\n%s" % (debs, out))
    deb = os.path.join(out_dir, debs[0])
    if not debs[0].startswith("karvold_") or not debs[0].count("_") == 2:
        fail("the package is called %s, not karvold_VERSION_ARCH.deb" % debs[0])
    rc, depends = run("dpkg-deb", "--field", deb, "Depends")
    names = [part.split()[0] for part in depends.split(",") if part.strip()]
    if "libsdl2-2.0-0" not in names or any(name.endswith("-dev") for name in names):
        fail("the package depends on %r" % depends.strip())
    rc, listing = run("dpkg-deb", "--contents", deb)
    for line in listing.splitlines():
        path = line.split()[-1]
        if not (path.startswith("./usr/") or path == "./"):
            fail("the package installs %s outside /usr" % path)
    rc, report = run("lintian", "--tag-display-limit", "0", deb)
    errors = [line for line in report.splitlines() if line.startswith("E:")]
    if errors:
        fail("lintian:\n" + report)
    # The warnings are the reviewer's to read, not a failure.
    print(report.strip())
    # A release build is hardened as Debian's build tools harden a package.
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        cache = f.read()
    release = re.search(r"^CMAKE_BUILD_TYPE:\w+=(Release|RelWithDebInfo|MinSizeRel)$", cache,
                        re.M)
    sanitized = re.search(r"^KARVOLD_SANITIZE:\w+=(ON|1|TRUE)$", cache, re.M)
    if release and not sanitized:
        rc, info = run("lintian", "--display-info", "--tag-display-limit", "0", deb)
        hardening = [line for line in info.splitlines() if ": hardening-" in line]
        if hardening:
            fail("lintian's hardening tags:\n" + "\n".join(hardening))


def start_installed(session, game, work, home, data_home, args=()):
    """The game's own output goes to a folder of its own, so that work and home stay as the
    game leaves them. The original's window (--classic), whose picture is the title's own."""
    env = {"HOME": home, "XDG_DATA_HOME": data_home}
    session.start_game(game, work, extra_env=env, args=("--classic",) + tuple(args),
                       output_dir=scratch("output"))


def snapshot(*folders):
    return {os.path.join(top, name) for folder in folders
            for top, dirs, names in os.walk(folder) for name in dirs + names}


def check_written(name, before, after, score, root):
    """Nothing new but the high-score file score (None: nothing at all) and the folders made
    for it below root."""
    expected = set()
    while score is not None and score != root and score not in before:
        expected.add(score)
        score = os.path.dirname(score)
    if after - before != expected:
        fail("%s: the game wrote %s, not %s" % (name, sorted(after - before), sorted(expected)))


def close(session):
    session.key("Escape")
    status = session.wait_exit()
    if status != 0:
        fail("Escape ended the game with status %d" % status)


def case_user_folder(build, cmake, cpack, bindir):
    """Started from an empty folder, the installed game shows the installed title, with the
    window class its desktop entry names; Escape saves into $XDG_DATA_HOME/karvold (a folder
    made for it, 0700), or ~/.local/share/karvold when the variable is relative or unset, where
    a score kept there before greets the player; nothing is written anywhere else."""
    prefix = install(build, cmake)
    game = os.path.join(prefix, bindir, "karvold")
    title = read_bmp(os.path.join(prefix, "share/karvold/karv_t.bmp"))
    with open(os.path.join(prefix, INSTALLED[0])) as f:
        wm_class = [line.split("=", 1)[1].strip() for line in f
                    if line.startswith("StartupWMClass=")][0]
    # (name, XDG_DATA_HOME: "abs" for ROOT/xdg, else as given, the file under ROOT, old score)
    cases = [("absolute XDG_DATA_HOME", "abs", "xdg/karvold/karv_s.dat", None),
             ("relative XDG_DATA_HOME", "xdg", "home/.local/share/karvold/karv_s.dat", None),
             ("unset XDG_DATA_HOME", None, "home/.local/share/karvold/karv_s.dat", 42)]
    for name, data_home, file, old in cases:
        root = scratch("user")
        work, home, score = (os.path.join(root, part) for part in ("work", "home", file))
        os.mkdir(work)
        os.mkdir(home)
        if old is not None:
            os.makedirs(os.path.dirname(score))
            with open(score, "wb") as f:
                f.write(struct.pack("<i", old))
        before = snapshot(root)
        with harness.Session() as session:
            start_installed(session, game, work, home,
                            os.path.join(root, "xdg") if data_home == "abs" else data_home)
            session.find_window()
            if old is not None:
                session.wait_caption("HI-SCORE:%d" % old)
            poll("%s: the installed title in the window" % name, lambda: shows(session, title))
            rc, out = session.tool("xprop", "-id", session.window, "WM_CLASS")
            if ('"%s"' % wm_class).encode() not in out:
                fail("%s: the window's class is %r, the desktop entry says %r" %
                     (name, out, wm_class))
            close(session)
        check_written(name, before, snapshot(root), score, root)
        if stored_score(score) != (old or 0):
            fail("%s: karv_s.dat holds %d, not %d" % (name, stored_score(score), old or 0))
        mode = stat.S_IMODE(os.stat(os.path.dirname(score)).st_mode)
        if old is None and mode != 0o700:
            fail("%s: the high score's folder was made with mode %o" % (name, mode))


def case_portable(build, cmake, cpack, bindir):
    """The installed game started in a folder holding the game's files plays that folder's
    files and keeps its high score there; with --data DIR it plays DIR's files and keeps the
    score in the user's folder; --data naming a folder without karv.bmp ends with status 1 and
    writes nothing."""
    prefix = install(build, cmake)
    game = os.path.join(prefix, bindir, "karvold")
    files = harness.make_workdir(None)  # throwaway files, whose title is not the installed one
    title = read_bmp(os.path.join(files, "karv_t.bmp"))
    empty = scratch("empty")
    # (name, working directory, arguments, the high-score file ("ROOT/" for the scratch root),
    # or None for a failed start)
    cases = [("portable folder", files, (), os.path.join(files, "karv_s.dat")),
             ("--data", empty, ("--data", files), "ROOT/xdg/karvold/karv_s.dat"),
             ("--data without karv.bmp", files, ("--data", empty), None)]
    for name, work, args, score in cases:
        root = scratch("user")
        home = os.path.join(root, "home")
        os.mkdir(home)
        if score is not None:
            score = score.replace("ROOT", root)
        before = snapshot(root, work)
        with harness.Session() as session:
            start_installed(session, game, work, home, os.path.join(root, "xdg"), args)
            if score is None:
                status = session.wait_exit()
                if status != 1:
                    fail("%s: status %d, not 1" % (name, status))
            else:
                session.find_window()
                poll("%s: its own title in the window" % name, lambda: shows(session, title))
                close(session)
        check_written(name, before, snapshot(root, work), score,
                      root if score and score.startswith(root) else work)
        if score is not None:
            if stored_score(score) != 0:
                fail("%s: karv_s.dat holds %d, not 0" % (name, stored_score(score)))
            os.remove(score)


CASES = {
    "files": case_files,
    "package": case_package,
    "user_folder": case_user_folder,
    "portable": case_portable,
}

if __name__ == "__main__":
    if len(sys.argv) != 6 or sys.argv[1] not in CASES:
        sys.exit(__doc__)
    try:
        CASES[sys.argv[1]](*sys.argv[2:])
    except AssertionError as error:
        print("FAIL:", error)
        sys.exit(1)
    print("ok")
