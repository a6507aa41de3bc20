#!/usr/bin/env python3
"""Fails when a C++ file of the tree is not as the tree's .clang-format would write it,
and names the files. The files are those git knows (so build folders are left out);
without git, every .cpp and .h under the source root outside build/.

Usage: check_format.py <source root> [clang-format]"""
import os
import subprocess
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
CLANG_FORMAT = sys.argv[2] if len(sys.argv) > 2 else "clang-format"


def sources():
    try:
        out = subprocess.run(["git", "-C", ROOT, "ls-files", "-z", "--", "*.cpp", "*.h"],
                             check=True, capture_output=True).stdout
        return [f for f in out.decode("utf-8", "surrogateescape").split("\0") if f]
    except (OSError, subprocess.CalledProcessError):
        found = []
        for top, dirs, files in os.walk(ROOT):
            dirs[:] = [d for d in dirs if d not in ("build", ".git")]
            found += [os.path.relpath(os.path.join(top, f), ROOT)
                      for f in files if f.endswith((".cpp", ".h"))]
        return sorted(found)


def unformatted(files):
    bad = []
    for start in range(0, len(files), 100):
        batch = files[start:start + 100]
        run = subprocess.run([CLANG_FORMAT, "--dry-run", "--Werror", *batch], cwd=ROOT,
                             capture_output=True, text=True, errors="replace")
        if run.returncode != 0:
            named = [f for f in batch if f + ":" in run.stderr]
            if not named:  # clang-format itself failed: never pass quietly
                sys.exit("clang-format failed: " + run.stderr.strip()[:2000])
            bad += named
    return bad


def main():
    files = sources()
    if not files:
        print("no sources found under", ROOT)
        return 1
    bad = unformatted(files)
    for f in bad:
        print("not formatted:", f, "(run: clang-format -i", f + ")")
    print("%d of %d files not formatted" % (len(bad), len(files)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
