#!/usr/bin/env python3
"""What each hardening flag costs the rules: the rules benchmark (tests/bench, BM_RulesLevel50)
built in a Release tree for each variant below and run once under callgrind, which counts the
instructions exactly (the same count on every run, however busy the machine). Prints, per frame,
the instructions of stepFrame (the whole rules' tick) and of its two largest parts, and each
variant's ratio to the unhardened build.

usage: measure-hardening.py [--source DIR] [--work DIR] [--jobs N] [VARIANT ...]
(default: this repository, a scratch folder under /tmp, 8 jobs, every variant). Needs valgrind
and libbenchmark-dev besides the build's packages."""
import argparse
import os
import re
import subprocess
import sys
import tempfile

OFF = ["-DKARVOLD_HARDENING=OFF"]
# name, extra cmake arguments. "hardened" is the build as it ships; the others add one flag at
# a time to the unhardened build.
VARIANTS = [
    ("unhardened", OFF),
    ("hardened", []),
    ("unhardened + -fPIC libraries", OFF + ["-DCMAKE_POSITION_INDEPENDENT_CODE=ON"]),
    ("unhardened + -fstack-protector-strong", OFF + ["-DCMAKE_CXX_FLAGS=-fstack-protector-strong"]),
    ("unhardened + -fstack-clash-protection", OFF + ["-DCMAKE_CXX_FLAGS=-fstack-clash-protection"]),
    ("unhardened + _FORTIFY_SOURCE=2", OFF + ["-DCMAKE_CXX_FLAGS=-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2"]),
    ("unhardened + -z relro -z now", OFF + ["-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro -Wl,-z,now"]),
]
FUNCTIONS = ["stepFrame", "resolveHits", "updateEnemies"]


def build(source, folder, extra, jobs):
    subprocess.run(["cmake", "-S", source, "-B", folder, "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=ON", "-DKARVOLD_BENCHMARKS=ON",
                    "-DPython3_EXECUTABLE=" + sys.executable] + extra,
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "-j", str(jobs), "--target",
                    "karvold-bench-frame"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(folder, "tests", "bench", "karvold-bench-frame")


def per_frame(program, folder):
    """Instructions per call of each of FUNCTIONS, from callgrind's caller tree."""
    out = os.path.join(folder, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, program,
                    "--benchmark_filter=BM_RulesLevel50", "--benchmark_min_time=0.05"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    tree = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--tree=caller", out],
                          check=True, capture_output=True, text=True).stdout
    found = {}
    for name in FUNCTIONS:
        # "  6,803,453 (33.90%)  < ???:stepFrame() (1,281x) [...]" then "... * ???:resolveHits()"
        lines = tree.splitlines()
        for i, line in enumerate(lines):
            if re.search(r"\*\s+\S*:%s\(\)" % name, line):
                cost = int(line.split()[0].replace(",", ""))
                calls = 0
                for caller in reversed(lines[:i]):  # the block's caller lines, up to a blank
                    match = re.search(r"<.*\(([\d,]+)x\)", caller)
                    if not match:
                        break
                    calls += int(match.group(1).replace(",", ""))
                found[name] = cost / calls if calls else float("nan")
                break
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--work", default=None)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("variants", nargs="*")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="karvold-hardening-")
    chosen = [v for v in VARIANTS if not args.variants or v[0] in args.variants]
    results = []
    for index, (name, extra) in enumerate(chosen):
        folder = os.path.join(work, "variant-%d" % index)
        program = build(args.source, folder, extra, args.jobs)
        results.append((name, per_frame(program, folder)))
    base = dict(results).get("unhardened")
    print("%-40s %s" % ("instructions per frame", "  ".join("%14s" % f for f in FUNCTIONS)))
    for name, found in results:
        cells = []
        for f in FUNCTIONS:
            value = found.get(f, float("nan"))
            ratio = " (%+.1f%%)" % (100.0 * (value / base[f] - 1.0)) if base and f in base else ""
            cells.append("%8.0f%s" % (value, ratio))
        print("%-40s %s" % (name, "  ".join(cells)))
    print("(builds in %s)" % work)


if __name__ == "__main__":
    main()
