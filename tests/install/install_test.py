"""The installed game: what `cmake --install` puts into a scratch prefix (checked by the
desktop's and AppStream's own validators, the manual page against --help), the Debian packages
(lintian, their dependencies, what each holds), the installed game under Xvfb (where it reads its
files and keeps its high score, the menu entry started as a desktop starts it) and the Flatpak
manifest.

usage: install_test.py CASE BUILD_DIR CMAKE CPACK BINDIR APP_ID"""
import atexit
import json
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
import harness  # noqa: E402
from harness import fail, poll  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ICON_SIZES = (16, 32, 48, 64, 128, 256)
SIM = "lib/karvold/karvold-sim"


def installed(app_id):
    """What an install holds besides the programs, the desktop entry first, the AppStream
    record second."""
    return (
        "share/applications/%s.desktop" % app_id,
        "share/metainfo/%s.metainfo.xml" % app_id,
        "share/man/man6/karvold.6.gz",
        "share/doc/karvold/copyright",
    ) + tuple("share/karvold/" + name for name in harness.GAME_FILES) + tuple(
        "share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, app_id) for size in ICON_SIZES)


def scratch(prefix):
    folder = tempfile.mkdtemp(prefix="karvold-" + prefix + "-")
    atexit.register(shutil.rmtree, folder, True)
    return folder


def run(*args, **kwargs):
    result = subprocess.run(list(args), capture_output=True, text=True, timeout=120, **kwargs)
    return result.returncode, result.stdout + result.stderr


def install(build, cmake, name="prefix"):
    """Installs into a fresh scratch prefix; name goes into its folder's name."""
    prefix = scratch(name)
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


def read_entry(path):
    with open(path) as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def appstream_problems(path):
    """appstreamcli's pedantic findings, but for the one this AppStream version has to report:
    it predates the <developer> block that current AppStream asks for."""
    rc, out = run("appstreamcli", "validate", "--pedantic", "--no-net", path)
    found = [line for line in out.splitlines() if re.match(r"[EWIP]: ", line)]
    return rc, [line for line in found if not re.match(r"I: .*: unknown-tag developer$", line)], out


def check_id(app_id, names, entry, record):
    """The one id in every place: the installed files' names, the desktop entry's icon and
    window class, the record's id and launchable."""
    for name in names:
        base = os.path.basename(name)
        if not base.startswith(app_id + "."):
            fail("%s is not named after the id %s" % (name, app_id))
    for key in ("Icon", "StartupWMClass"):
        if entry.get(key) != app_id:
            fail("the desktop entry's %s is %r, not the id %s" % (key, entry.get(key), app_id))
    if record.findtext("id") != app_id:
        fail("the AppStream id is %r, not %s" % (record.findtext("id"), app_id))
    if record.findtext("launchable") != app_id + ".desktop":
        fail("the AppStream launchable is %r" % record.findtext("launchable"))


def case_files(build, cmake, cpack, bindir, app_id):
    """Every file in its place, each icon a PNG of its folder's size, the simulator in
    lib/karvold and no other program beside the game; the desktop entry and the AppStream record
    pass their validators (pedantic), run the installed program by its absolute path, and name
    everything after the one id; the manual page renders cleanly and names every option, key
    and button that --help lists; the simulator's --help lists every script command."""
    # A prefix with a space: the entry's Exec must quote it, TryExec must not.
    prefix = install(build, cmake, "prefix with space")
    files = installed(app_id)
    for path in files + (bindir + "/karvold", SIM):
        if not os.path.isfile(os.path.join(prefix, path)):
            fail("not installed: " + path)
    programs = sorted(os.listdir(os.path.join(prefix, bindir)))
    if programs != ["karvold"]:
        fail("the players' program folder %s holds %s" % (bindir, programs))
    for size in ICON_SIZES:
        path = os.path.join(prefix, files[-1].replace("256x256", "%dx%d" % (size, size)))
        with open(path, "rb") as f:
            head = f.read(24)
        if head[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", head[16:24]) != (size, size):
            fail("%s is not a %d x %d PNG" % (path, size, size))
    desktop = os.path.join(prefix, files[0])
    rc, out = run("desktop-file-validate", desktop)
    if rc != 0 or out.strip():
        fail("desktop-file-validate:\n" + out)
    rc, problems, out = appstream_problems(os.path.join(prefix, files[1]))
    if rc != 0 or problems:
        fail("appstreamcli validate --pedantic:\n" + out)
    entry = read_entry(desktop)
    game = os.path.join(prefix, bindir, "karvold")
    if entry["Exec"] != '"%s"' % game or entry["TryExec"] != game:
        fail("the desktop entry runs %r (TryExec %r), not %s" % (entry["Exec"], entry["TryExec"],
                                                                 game))
    # Staged under DESTDIR, as a distribution's build stages it: the entry names the prefix.
    stage = scratch("destdir")
    rc, out = run(cmake, "--install", build, "--prefix", "/opt/karvold",
                  env=dict(os.environ, DESTDIR=stage))
    staged = read_entry(os.path.join(stage, "opt/karvold", files[0])) if rc == 0 else {}
    if staged.get("Exec") != "/opt/karvold/%s/karvold" % bindir:
        fail("installed under DESTDIR, the entry runs %r:\n%s" % (staged.get("Exec"), out))
    record = ElementTree.parse(os.path.join(prefix, files[1])).getroot()
    # Everything a sandbox exports must carry the id in its name (Flatpak's rule).
    exported = [os.path.join(top, name) for folder in ("applications", "metainfo", "icons")
                for top, _, names in os.walk(os.path.join(prefix, "share", folder))
                for name in names]
    check_id(app_id, exported, entry, record)
    if record.find("provides/id") is None or record.findtext("provides/id") != "org.example.karvold":
        fail("the AppStream record does not carry the id of the versions before the rename")
    rc, help_text = run(game, "--help")
    if rc != 0:
        fail("karvold --help: status %d" % rc)
    # Every option, and every key and button of the keys' and controller's lists.
    options = {line.split()[0] for line in help_text.splitlines() if line.startswith("  --")}
    names = set()
    for line in help_text.splitlines():
        if line.startswith("  ") and not line.startswith("  --"):
            for name in re.split(r", | with ", re.split(r"  +", line.strip())[0]):
                names.add(name.lower())
    rc, text = run("man", "--warnings", "-l", os.path.join(prefix, files[2]),
                   env=dict(os.environ, MANWIDTH="80", LC_ALL="C"))
    if rc != 0 or "warning" in text:
        fail("man karvold.6: status %d\n%s" % (rc, text[-2000:]))
    missing = [option for option in options if option not in text]
    missing += [name for name in names if name not in text.lower()]
    if missing:
        fail("the manual page does not explain %s" % ", ".join(sorted(missing)))
    rc, sim_help = run(os.path.join(prefix, SIM), "--help")
    words = ("--frames", "down KEY", "up KEY", "tick [N]", "level N", "hiscore V", "score V",
             "lives V", "karv_s.dat")
    if rc != 0 or any(word not in sim_help for word in words):
        fail("karvold-sim --help: status %d, without %s" %
             (rc, [word for word in words if word not in sim_help]))


def make_packages(build, cpack):
    """cpack's packages of the build, in a scratch folder: (their names, the folder)."""
    out_dir = scratch("package")
    rc, out = run(cpack, "-B", out_dir, cwd=build)
    debs = sorted(name for name in os.listdir(out_dir) if name.endswith(".deb"))
    if rc != 0 or len(debs) != 2:
        fail("cpack made %s:\n%s" % (debs, out))
    return debs, out_dir


def package_files(deb):
    rc, listing = run("dpkg-deb", "--contents", deb)
    return [line.split()[-1][1:] for line in listing.splitlines()]


def case_package(build, cmake, cpack, bindir, app_id):
    """The packages: karvold_VERSION_ARCH.deb with what a player needs, karvold-tools with the
    simulator in /usr/lib/karvold, both under /usr; the game's depends on the SDL2 run-time
    library and on nothing of the build; its desktop entry runs /usr/games/karvold; nothing
    keeps the names of before the rename; lintian --pedantic finds no error and no warning."""
    debs, out_dir = make_packages(build, cpack)
    game_deb, tools_deb = (os.path.join(out_dir, name) for name in debs[::-1])
    for name, package in zip(debs[::-1], ("karvold", "karvold-tools")):
        if not name.startswith(package + "_") or name.count("_") != 2:
            fail("the package is called %s, not %s_VERSION_ARCH.deb" % (name, package))
    # Both packages name the project's own page, not a placeholder.
    for deb in (game_deb, tools_deb):
        rc, homepage = run("dpkg-deb", "--field", deb, "Homepage")
        if homepage.strip() != "https://github.com/karvold/karvold":
            fail("%s's home page is %r" % (os.path.basename(deb), homepage.strip()))
    rc, depends = run("dpkg-deb", "--field", game_deb, "Depends")
    names = [part.split()[0] for part in depends.split(",") if part.strip()]
    if "libsdl2-2.0-0" not in names or any(name.endswith("-dev") for name in names):
        fail("the package depends on %r" % depends.strip())
    game_files, tools_files = package_files(game_deb), package_files(tools_deb)
    for path in game_files + tools_files:
        if not (path.startswith("/usr/") or path == "/"):
            fail("a package installs %s outside /usr" % path)
    if "/usr/" + SIM not in tools_files or any("karvold-sim" in path for path in game_files):
        fail("the simulator is not alone in karvold-tools:\n%s\n%s" % (game_files, tools_files))
    programs = [path for path in game_files if re.match(r"/usr/(games|bin)/.", path)]
    if programs != ["/usr/games/karvold"]:
        fail("the game's package puts %s on PATH" % programs)
    old = [path for path in game_files if re.match(r"/usr/share/(applications|metainfo)/.", path)
           and not os.path.basename(path).startswith(app_id + ".")]
    if old:
        fail("the package keeps the names of before the rename: %s" % old)
    entry_path = "./usr/share/applications/%s.desktop" % app_id
    entry = subprocess.run("dpkg-deb --fsys-tarfile '%s' | tar -xOf - '%s'" % (game_deb, entry_path),
                           shell=True, capture_output=True, text=True, timeout=60).stdout
    if "\nExec=/usr/games/karvold\n" not in entry or "\nTryExec=/usr/games/karvold\n" not in entry:
        fail("the package's desktop entry:\n" + entry)
    rc, report = run("lintian", "--pedantic", "--display-info", "--tag-display-limit", "0",
                     game_deb, tools_deb)
    problems = [line for line in report.splitlines() if re.match(r"[EW]: ", line)]
    if problems:
        fail("lintian:\n" + report)
    # A release build is hardened as Debian's build tools harden a package.
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        cache = f.read()
    release = re.search(r"^CMAKE_BUILD_TYPE:\w+=(Release|RelWithDebInfo|MinSizeRel)$", cache,
                        re.M)
    sanitized = re.search(r"^KARVOLD_SANITIZE:\w+=(ON|1|TRUE)$", cache, re.M)
    if release and not sanitized:
        hardening = [line for line in report.splitlines() if ": hardening-" in line]
        if hardening:
            fail("lintian's hardening tags:\n" + "\n".join(hardening))
    # The pedantic and informational tags are the reviewer's to read, not a failure.
    print(report.strip())


def case_shots_match(build, cmake, cpack, bindir, app_id):
    """karvold-shots draws what the game shows: its title scene, as the window at scale 2 and
    fullscreen on the 1024 x 768 screen, is pixel for pixel the game's own window on its
    title (under a window manager, as a desktop shows it)."""
    files = os.path.join(build, "game-files")
    shots = os.path.join(build, "tools", "shots", "karvold-shots")
    game = os.path.join(build, "platform", "karvold")
    scene = os.path.join(SOURCE, "dist", "screenshots", "title.txt")
    for output, args in (("window:2", ["--scale", "2"]), ("1024x768", ["--fullscreen"])):
        work = harness.make_workdir(files)
        picture = os.path.join(scratch("shot"), "shot.png")
        rc, out = run(shots, scene, output, picture, cwd=work)
        if rc != 0:
            fail("karvold-shots %s:\n%s" % (output, out))
        _, _, rows = read_png(picture)
        rows = [tuple(row) for row in rows]
        with harness.Session() as session:
            session.start_window_manager()
            session.start_game(game, work, args=args + ["--no-config"],
                               extra_env={"HOME": work, "XDG_DATA_HOME": None},
                               output_dir=scratch("output"))
            session.find_window()
            poll("the game's title, as karvold-shots draws it at %s" % output,
                 lambda: session.screenshot_rows() == rows)
            session.key("Escape")
            session.wait_exit()


def case_upgrade(build, cmake, cpack, bindir, app_id):
    """An upgrade from a package of the layout before the rename (karvold.desktop, the record
    karvold.metainfo.xml, karvold.png icons, karvold-sim on PATH with its manual page), by dpkg
    into a scratch root, then karvold-tools beside it: one desktop entry and one record are
    left, both the id's, the simulator only in /usr/lib/karvold, and nothing of the old names."""
    debs, out_dir = make_packages(build, cpack)
    old = os.path.join(scratch("old-package"), "karvold")
    old_files = ("usr/share/applications/karvold.desktop", "usr/share/metainfo/karvold.metainfo.xml",
                 "usr/share/icons/hicolor/32x32/apps/karvold.png", "usr/games/karvold",
                 "usr/games/karvold-sim", "usr/share/man/man6/karvold-sim.6.gz")
    for path in old_files:
        os.makedirs(os.path.dirname(os.path.join(old, path)), exist_ok=True)
        with open(os.path.join(old, path), "w") as f:
            f.write("the layout before the rename\n")
    os.makedirs(os.path.join(old, "DEBIAN"))
    with open(os.path.join(old, "DEBIAN", "control"), "w") as f:
        f.write("Package: karvold\nVersion: 1.0.0\nArchitecture: all\n"
                "Maintainer: the karvold developers <karvold@example.org>\n"
                "Description: arcade shooter in one small arena\n the layout before the rename\n")
    rc, out = run("dpkg-deb", "--root-owner-group", "--build", old, old + ".deb")
    if rc != 0:
        fail("dpkg-deb --build:\n" + out)
    root = scratch("dpkg-root")
    for folder in ("var/lib/dpkg/info", "var/lib/dpkg/updates"):
        os.makedirs(os.path.join(root, folder))
    open(os.path.join(root, "var/lib/dpkg/status"), "w").close()
    # The run-time libraries are the host's, not the scratch root's: their dependencies stand.
    dpkg = ["dpkg", "--root=" + root, "--force-not-root", "--force-script-chrootless",
            "--force-depends", "--log=/dev/null", "--install"]
    for packages in ([old + ".deb"], [os.path.join(out_dir, name) for name in debs]):
        rc, out = run(*(dpkg + packages))
        if rc != 0:
            fail("dpkg --install %s:\n%s" % (packages, out))
    left = {os.path.relpath(os.path.join(top, name), root)
            for top, _, names in os.walk(os.path.join(root, "usr")) for name in names}
    kept = sorted(path for path in left if path in old_files and path != "usr/games/karvold")
    entries = sorted(path for path in left if re.match(r"usr/share/(applications|metainfo)/", path))
    expected = ["usr/share/applications/%s.desktop" % app_id,
                "usr/share/metainfo/%s.metainfo.xml" % app_id]
    if kept or entries != expected or "usr/" + SIM not in left:
        fail("after the upgrade: old files %s, entries and records %s, the simulator %s" %
             (kept, entries, "usr/" + SIM in left))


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


def case_user_folder(build, cmake, cpack, bindir, app_id):
    """Started from an empty folder, the installed game shows the installed title, with the
    window class its desktop entry names; Escape saves into $XDG_DATA_HOME/karvold (a folder
    made for it, 0700), or ~/.local/share/karvold when the variable is relative or unset, where
    a score kept there before greets the player; nothing is written anywhere else."""
    prefix = install(build, cmake)
    game = os.path.join(prefix, bindir, "karvold")
    title = read_bmp(os.path.join(prefix, "share/karvold/karv_t.bmp"))
    wm_class = read_entry(os.path.join(prefix, installed(app_id)[0]))["StartupWMClass"]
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
            if out.strip() != ('WM_CLASS(STRING) = "%s", "%s"' % (wm_class, wm_class)).encode():
                fail("%s: the window's class is %r, the desktop entry says %r" %
                     (name, out, wm_class))
            close(session)
        check_written(name, before, snapshot(root), score, root)
        if stored_score(score) != (old or 0):
            fail("%s: karv_s.dat holds %d, not %d" % (name, stored_score(score), old or 0))
        mode = stat.S_IMODE(os.stat(os.path.dirname(score)).st_mode)
        if old is None and mode != 0o700:
            fail("%s: the high score's folder was made with mode %o" % (name, mode))


def case_portable(build, cmake, cpack, bindir, app_id):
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


def case_launch(build, cmake, cpack, bindir, app_id):
    """The installed menu entry, started as a desktop starts it (gio launch), with a PATH that
    lacks the program's folder (/usr/games is not on every desktop's PATH) and a prefix with a
    space in it: the game's window appears, its class the id, and Escape closes it."""
    prefix = install(build, cmake, "launch prefix")
    desktop = os.path.join(prefix, installed(app_id)[0])
    root = scratch("user")
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": root,
           "XDG_DATA_HOME": os.path.join(root, "xdg"), "SDL_AUDIODRIVER": "dummy"}
    with harness.Session() as session:
        env["DISPLAY"] = session.display
        # The game inherits gio's output: a file, which no one waits to see closed.
        log = os.path.join(root, "launch-output")
        with open(log, "wb") as out:
            status = subprocess.run(["gio", "launch", desktop], cwd=root, env=env, stdout=out,
                                    stderr=out, timeout=60).returncode
        if status != 0:
            with open(log) as f:
                fail("gio launch: status %d\n%s" % (status, f.read()))

        def find():
            rc, out = session.tool("xdotool", "search", "--onlyvisible", "--classname", app_id)
            return out.split()[0].decode() if rc == 0 and out.split() else None
        session.window = poll("the window of the launched game", find)
        rc, out = session.tool("xdotool", "getwindowpid", session.window)
        pid = int(out)
        try:
            rc, out = session.tool("xprop", "-id", session.window, "WM_CLASS")
            if out.strip() != ('WM_CLASS(STRING) = "%s", "%s"' % (app_id, app_id)).encode():
                fail("the launched game's window class is %r, not the id %s" % (out, app_id))
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                started = f.read().split(b"\0")[0].decode()
            if started != os.path.join(prefix, bindir, "karvold"):
                fail("the entry started %r" % started)
            session.key("Escape")
            poll("the launched game to close", lambda: not os.path.exists("/proc/%d" % pid))
        finally:
            if os.path.exists("/proc/%d" % pid):
                os.kill(pid, 9)


def case_flatpak(build, cmake, cpack, bindir, app_id):
    """The Flatpak manifest, as far as a machine without the runtime can check it: flatpak-builder
    parses it; its file name, id and command agree with the build; every folder it names exists;
    its build options are options of this project, and with them (under Flatpak's prefix /app)
    the game goes to /app/bin and the simulator is not installed."""
    manifest = os.path.join(SOURCE, "dist", "flatpak", app_id + ".yml")
    if not os.path.isfile(manifest):
        fail("no Flatpak manifest named after the id: " + manifest)
    rc, out = run("flatpak-builder", "--show-manifest", manifest, cwd=scratch("flatpak"))
    if rc != 0:
        fail("flatpak-builder cannot read the manifest:\n" + out)
    data = json.loads(out[out.index("{"):])
    if data.get("id") != app_id or data.get("command") != "karvold":
        fail("the manifest's id %r, command %r" % (data.get("id"), data.get("command")))
    if any(arg.startswith("--filesystem") for arg in data.get("finish-args", [])):
        fail("the manifest opens the user's files: %s" % data["finish-args"])
    modules = [module for module in data["modules"] if module.get("name") == "karvold"]
    if len(modules) != 1:
        fail("the manifest has no single karvold module")
    for source in modules[0].get("sources", []):
        path = os.path.normpath(os.path.join(os.path.dirname(manifest), source.get("path", ".")))
        if not os.path.exists(path):
            fail("the manifest names %s, which does not exist" % path)
        if source.get("type") == "dir" and not os.path.isfile(os.path.join(path, "CMakeLists.txt")):
            fail("the manifest builds %s, which is not this project" % path)
    options = modules[0].get("config-opts", [])
    if "-DKARVOLD_INSTALL_BINDIR=bin" not in options:
        fail("the manifest does not build for /app/bin: %s" % options)
    # Configured, not built: the options must all be known, and the install rules follow them.
    folder = scratch("flatpak-build")
    rc, out = run(cmake, "-S", SOURCE, "-B", folder, "-DCMAKE_INSTALL_PREFIX=/app", *options)
    if rc != 0 or "not used by the project" in out:
        fail("cmake with the manifest's options:\n" + out)
    with open(os.path.join(folder, "CMakeCache.txt")) as f:
        cache = f.read()
    for option in options:
        name, value = option[2:].split("=", 1)
        if not re.search(r"^%s:[A-Z]+=%s$" % (re.escape(name), re.escape(value)), cache, re.M):
            fail("the option %s is not in the build's cache" % option)
    with open(os.path.join(folder, "dist", "cmake_install.cmake")) as f:
        rules = f.read()
    if "karvold-sim" in rules or '"/app/bin"' not in rules.replace("${CMAKE_INSTALL_PREFIX}", "/app"):
        fail("with the manifest's options the install rules are:\n" + rules[:3000])


def read_png(path):
    """(width, height, rows of 0xRRGGBB) of an 8-bit RGB PNG whose rows all use filter 0, as
    the game's writers make them."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("%s is not a PNG" % path)
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack_from(">IIBB", body)
            if (depth, colour) != (8, 2):
                fail("%s: depth %d, colour type %d" % (path, depth, colour))
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + 3 * width
    rows = []
    for y in range(height):
        line = raw[y * stride:(y + 1) * stride]
        if line[0] != 0:
            fail("%s: row %d uses filter %d" % (path, y, line[0]))
        rows.append([line[1 + 3 * x] << 16 | line[2 + 3 * x] << 8 | line[3 + 3 * x]
                     for x in range(width)])
    return width, height, rows


# The rows of the title's menu row (shell/title_row.h: its band from TITLE_ROW_TOP - 3).
TITLE_ROW = (235, 248)


def case_screenshots(build, cmake, cpack, bindir, app_id):
    """The screenshots the build makes: store-sized (the window at scale 5, fullscreen at 1920 x
    1080, each at least 1280 x 720); the arena in each is the simulator's own last frame of its
    scene, scaled, with the status strip's ink outside it; a second build makes the same bytes;
    the AppStream record points at exactly these files under the configured address; the
    README's copies in docs/screenshots are the build's."""
    made = os.path.join(build, "screenshots")
    with open(os.path.join(build, "dist", "screenshots.list")) as f:
        shots = [line.split() for line in f if line.strip()]
    if sorted(os.listdir(made)) != sorted(name for name, _, _ in shots):
        fail("build/screenshots holds %s, not %s" % (os.listdir(made), shots))
    work = scratch("frames")
    for name in ("karv.bmp", "karv_t.bmp"):
        shutil.copy(os.path.join(build, "game-files", name), work)
    sim = os.path.join(build, "tools", "sim", "karvold-sim")
    for name, scene, output in shots:
        width, height, rows = read_png(os.path.join(made, name))
        if output.startswith("window:"):
            scale = int(output.split(":")[1])
            expected = (256 * scale, None)
            arena_x = arena_y = 0
        else:
            expected = tuple(int(part) for part in output.split("x"))
            scale = min(expected) // 256
            arena_x, arena_y = (expected[0] - 256 * scale) // 2, (expected[1] - 256 * scale) // 2
        if width != expected[0] or (expected[1] is not None and height != expected[1]) or \
                width < 1280 or height < 720:
            fail("%s is %d x %d (%s)" % (name, width, height, output))
        frames = os.path.join(work, scene)
        rc, out = run(sim, "--frames", frames,
                      os.path.join(SOURCE, "dist", "screenshots", scene + ".txt"), cwd=work)
        if rc != 0:
            fail("karvold-sim on the scene %s:\n%s" % (scene, out[-2000:]))
        _, _, frame = read_png(os.path.join(frames, sorted(os.listdir(frames))[-1]))
        for y in range(256 * scale):
            # The title's menu row is the window's own, over the title picture.
            if scene == "title" and TITLE_ROW[0] <= y // scale < TITLE_ROW[1]:
                continue
            if rows[arena_y + y][arena_x:arena_x + 256 * scale] != \
                    [frame[y // scale][x // scale] for x in range(256 * scale)]:
                fail("%s: the arena's row %d is not the simulator's frame scaled %d times" %
                     (name, y, scale))
        outside = [c for y, row in enumerate(rows) for x, c in enumerate(row)
                   if c and not (arena_x - scale <= x < arena_x + 257 * scale and
                                 arena_y - scale <= y < arena_y + 257 * scale)]
        if len(outside) < 100:
            fail("%s: no status strip beside the arena" % name)
    # A second build of the same sources.
    second = scratch("second-build")
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        build_type = re.search(r"^CMAKE_BUILD_TYPE:[A-Z]+=(.*)$", f.read(), re.M).group(1)
    rc, out = run(cmake, "-S", SOURCE, "-B", second, "-DBUILD_TESTING=OFF",
                  "-DCMAKE_BUILD_TYPE=" + build_type)
    if rc == 0:
        rc, out = run(cmake, "--build", second, "--target", "karvold_screenshots", "-j", "2")
    if rc != 0:
        fail("the second build failed:\n" + out[-3000:])
    for name, _, _ in shots:
        with open(os.path.join(made, name), "rb") as a, \
                open(os.path.join(second, "screenshots", name), "rb") as b:
            if a.read() != b.read():
                fail("%s differs between two builds of the same sources" % name)
        with open(os.path.join(made, name), "rb") as a, \
                open(os.path.join(SOURCE, "docs", "screenshots", name), "rb") as b:
            if a.read() != b.read():
                fail("docs/screenshots/%s is not the build's: run bash scripts/screenshot.sh" % name)
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        base = re.search(r"^KARVOLD_SCREENSHOT_URL:[A-Z]+=(.*)$", f.read(), re.M).group(1)
    record = ElementTree.parse(os.path.join(build, "dist", app_id + ".metainfo.xml")).getroot()
    images = [shot.findtext("image") for shot in record.iter("screenshot")]
    if images != ["%s/%s" % (base, name) for name, _, _ in shots] or \
            next(record.iter("screenshot")).get("type") != "default":
        fail("the AppStream record's screenshots are %s" % images)


CASES = {
    "files": case_files,
    "package": case_package,
    "user_folder": case_user_folder,
    "portable": case_portable,
    "launch": case_launch,
    "flatpak": case_flatpak,
    "screenshots": case_screenshots,
    "upgrade": case_upgrade,
    "shots_match": case_shots_match,
}

if __name__ == "__main__":
    if len(sys.argv) != 7 or sys.argv[1] not in CASES:
        sys.exit(__doc__)
    try:
        CASES[sys.argv[1]](*sys.argv[2:])
    except AssertionError as error:
        print("FAIL:", error)
        sys.exit(1)
    print("ok")
