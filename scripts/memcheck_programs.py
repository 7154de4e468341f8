#!/usr/bin/env python3
"""Runs the tests CTest selects under valgrind's memcheck, one process a program.

  scripts/memcheck_programs.py BUILD_DIR OUT_DIR VALGRIND [OPTION...] -- [CTEST ARGUMENT...]

Valgrind takes about a second to start a program, longer than most tests take
under it: run one test a process, the suite spent four fifths of its memcheck
time starting programs. Here CTest chooses the tests (the CTest arguments, such
as -R or --label-exclude, are handed on to `ctest --show-only`) and says how
each is run; the GoogleTest cases of one program, which share its environment
and folder, run in one process under valgrind (--gtest_filter naming each of
them), and any other test runs alone. Every test program passes its whole suite
in one process as well as one test a process.

Writes OUT_DIR/PROGRAM.log (valgrind's log) and OUT_DIR/PROGRAM.xml (the JUnit
report: GoogleTest's own, or one written here for a test that is no GoogleTest
program), prints a line for each program, and exits 1 if a test failed or
valgrind found an error or a leak in any program.
"""

import concurrent.futures
import json
import os
import pathlib
import re
import subprocess
import sys
import xml.sax.saxutils

FILTER = "--gtest_filter="


def selected_tests(build_dir, ctest_args):
    listing = subprocess.run(
        ["ctest", "--test-dir", build_dir, "--show-only=json-v1", *ctest_args],
        check=True, capture_output=True, text=True).stdout
    return json.loads(listing)["tests"]


def runs_of(tests):
    """The processes to start: (name, command, environment, folder, test names)."""
    groups = {}
    for test in tests:
        command = test.get("command") or []
        if not command:
            continue
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        env = tuple(props.get("ENVIRONMENT", []))
        folder = props.get("WORKING_DIRECTORY", os.getcwd())
        filters = [a for a in command[1:] if a.startswith(FILTER)]
        rest = tuple(a for a in command[1:] if not a.startswith(FILTER))
        if len(filters) == 1:
            key = (command[0], rest, env, folder)
            groups.setdefault(key, []).append((test["name"], filters[0][len(FILTER):]))
        else:
            groups[(command[0], tuple(command[1:]), env, folder, test["name"])] = None
    runs = []
    names = {}
    for key, cases in groups.items():
        program = pathlib.Path(key[0]).name
        names[program] = names.get(program, 0) + 1
        name = program if names[program] == 1 else f"{program}.{names[program]}"
        if cases is None:
            runs.append((name, [key[0], *key[1]], key[2], key[3], [key[4]], False))
        else:
            command = [key[0], *key[1], FILTER + ":".join(f for _, f in cases)]
            runs.append((name, command, key[2], key[3], [n for n, _ in cases], True))
    return sorted(runs, key=lambda r: -len(r[4]))


def own_report(path, test, failed, output):
    failure = (f'<failure message="failed">{xml.sax.saxutils.escape(output[-4000:])}</failure>'
               if failed else "")
    path.write_text(f'<?xml version="1.0" encoding="UTF-8"?>\n<testsuite tests="1">'
                    f'<testcase name={xml.sax.saxutils.quoteattr(test)} status="run">'
                    f'{failure}</testcase></testsuite>\n')


def run(valgrind, out_dir, entry):
    name, command, env, folder, tests, gtest = entry
    log = out_dir / f"{name}.log"
    report = out_dir / f"{name}.xml"
    environment = dict(os.environ)
    for item in env:
        key, _, value = item.partition("=")
        environment[key] = value
    extra = [f"--gtest_output=xml:{report}"] if gtest else []
    done = subprocess.run([*valgrind, f"--log-file={log}", *command, *extra], cwd=folder,
                          env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, errors="replace")
    valgrind_log = log.read_text(errors="replace")
    if not gtest or not report.exists():
        own_report(report, tests[0] if len(tests) == 1 else name, done.returncode != 0,
                   done.stdout)
    elif done.returncode != 0:
        # GoogleTest's report has every test passed when only valgrind found
        # something: the program's run is entered as a failed case of its own.
        own_report(out_dir / f"{name}.valgrind.xml", f"{name} under valgrind", True, valgrind_log)
    errors = re.search(r"ERROR SUMMARY: (\d+) errors", valgrind_log)
    return name, len(tests), done.returncode, int(errors.group(1)) if errors else -1, done.stdout


def main():
    if len(sys.argv) < 4 or "--" not in sys.argv:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    split = sys.argv.index("--")
    build_dir, out_dir, valgrind = sys.argv[1], pathlib.Path(sys.argv[2]).resolve(), sys.argv[3:split]
    out_dir.mkdir(parents=True, exist_ok=True)
    for stale in list(out_dir.glob("*.xml")) + list(out_dir.glob("*.log")):
        stale.unlink()
    runs = runs_of(selected_tests(build_dir, sys.argv[split + 1:]))
    if not runs:
        print("memcheck: CTest selected no tests")
        return 1
    status = 0
    workers = len(os.sched_getaffinity(0))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        for name, count, code, errors, output in pool.map(lambda r: run(valgrind, out_dir, r), runs):
            verdict = "passed" if code == 0 else "FAILED"
            print(f"{verdict:6} {name}: {count} test(s), {errors} valgrind error(s), exit status {code}")
            if code != 0:
                status = 1
                for line in [l for l in output.splitlines() if l.startswith("[  FAILED  ]")][:20]:
                    print(f"         {line}")
                print(f"         valgrind's log: {out_dir / (name + '.log')}")
    print(f"memcheck: {len(runs)} program(s), {sum(len(r[4]) for r in runs)} test(s)")
    return status


if __name__ == "__main__":
    sys.exit(main())
