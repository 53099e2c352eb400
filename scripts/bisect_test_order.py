#!/usr/bin/env python3
"""Finds the earlier tests that make a unit test fail in one run of the whole binary.

    scripts/bisect_test_order.py <unit_tests binary> <seed|def> <failing test>

<seed> is the --gtest_random_seed of a shuffled run that failed; "def" is the definition order.
The binary is run once in full to learn the executed order, then with filters: a filter keeps
the relative order of a shuffled run with the same seed (the shuffle moves every test, filtered
or not), so each probe runs a subset of the earlier tests in the order they ran before. Each
probe runs in a fresh temporary folder, as the tests write logs into the current folder.
Prints the earlier tests the failure needs, in the order they ran.
"""
import os
import shutil
import subprocess
import sys
import tempfile


def run(binary, seed, tests):
    folder = tempfile.mkdtemp(prefix="kestro-bisect-")
    try:
        os.makedirs(os.path.join(folder, "tmp"))
        args = [binary, "--gtest_brief=0"]
        if tests is not None:
            args.append("--gtest_filter=" + ":".join(tests))
        if seed != "def":
            args += ["--gtest_shuffle", "--gtest_random_seed=" + seed]
        env = dict(os.environ, TMPDIR=os.path.join(folder, "tmp"))
        env.setdefault("SDL_VIDEODRIVER", "offscreen")
        env.setdefault("ALSOFT_DRIVERS", "null")
        out = subprocess.run(args, capture_output=True, text=True, cwd=folder, env=env).stdout
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    ran = [line.split("] ", 1)[1].strip() for line in out.splitlines() if line.startswith("[ RUN      ]")]
    return out, ran


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    binary, seed, target = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    _, order = run(binary, seed, None)
    if target not in order:
        sys.exit("the test did not run: " + target)
    earlier = order[: order.index(target)]

    def fails(tests):
        out, ran = run(binary, seed, tests + [target])
        if ran != [t for t in order if t in set(tests + [target])]:
            sys.exit("a filtered run changed the order; the bisection would not hold")
        # A crash leaves the target without its OK line.
        return ("[  FAILED  ] " + target) in out or ("[       OK ] " + target) not in out

    if fails([]):
        print("fails alone")
        return
    if not fails(earlier):
        print("passes after the same earlier tests: not an order dependence")
        return
    # The last earlier test the failure needs is found by bisecting on prefixes; the search then
    # goes on before it with that test kept, until the kept tests alone make the target fail.
    needed, candidates = [], earlier
    while candidates:
        low, high = 0, len(candidates)
        while low < high:
            middle = (low + high) // 2
            if fails(sorted(needed + candidates[:middle], key=order.index)):
                high = middle
            else:
                low = middle + 1
        if low == 0:
            break
        needed.append(candidates[low - 1])
        print("needs", candidates[low - 1], flush=True)
        candidates = candidates[: low - 1]
        if fails(sorted(needed, key=order.index)):
            break
    print("earlier tests the failure needs:", " ".join(sorted(needed, key=order.index)))


if __name__ == "__main__":
    main()
