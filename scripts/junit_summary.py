#!/usr/bin/env python3
"""Reads CTest's JUnit files (ctest --output-junit FILE).
  junit_summary.py counts FILE...   prints "PASSED FAILED SKIPPED" over all files
  junit_summary.py summary FILE...  the closing summary: a line for each failed test with what
                                    failed and for each skipped one with its reason, then
                                    "tests: N passed, M failed, K skipped"; exits with 1 when a
                                    test failed
  junit_summary.py table FILE...    one row per test over all files (rounds): runs, failures,
                                    shortest and longest time, the failures' first lines
A file that is missing, cannot be read or holds no test counts as one failure of a test named
after the file."""

import sys
import xml.etree.ElementTree as ET


def cases(path):
    """(name, status, seconds, output) per test case: status is passed, failed or skipped."""
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as error:
        return [("(results %s)" % path, "failed", 0.0, str(error))]
    found = []
    for case in root.iter("testcase"):
        name = case.get("name", "?")
        seconds = float(case.get("time", "0") or 0)
        output = "\n".join(e.text or "" for e in case if e.tag in ("system-out", "failure", "error"))
        if case.find("failure") is not None or case.find("error") is not None or case.get("status") == "fail":
            status = "failed"
        elif case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
            status = "skipped"
        else:
            status = "passed"
        found.append((name, status, seconds, output))
    if not found:
        return [("(results %s)" % path, "failed", 0.0, "FAIL no test ran")]
    return found


def first_lines(output, count=3):
    """The lines that say what failed: the runner's FAIL lines, else the output's last lines."""
    lines = [l.strip() for l in output.splitlines() if l.strip()]
    fails = [l for l in lines if l.startswith("FAIL") or "Failure" in l or "Error" in l or "error:" in l]
    return (fails or lines[-count:])[:count]


def counts(paths):
    totals = {"passed": 0, "failed": 0, "skipped": 0}
    for path in paths:
        for _, status, _, _ in cases(path):
            totals[status] += 1
    print(totals["passed"], totals["failed"], totals["skipped"])


def skip_reason(output):
    """The line in which a skipped test said why, else its last line."""
    lines = [l.strip() for l in output.splitlines() if l.strip()]
    said = [l for l in lines if l.lower().startswith("skipped")]
    line = (said or lines or ["(it gave no reason)"])[-1]
    return line[len("skipped:"):].strip() if line.lower().startswith("skipped:") else line


def summary(paths):
    totals = {"passed": 0, "failed": 0, "skipped": 0}
    for path in paths:
        for name, status, _, output in cases(path):
            totals[status] += 1
            if status == "failed":
                print("FAILED %s: %s" % (name, " / ".join(first_lines(output, 2)) or "(no output)"))
            elif status == "skipped":
                print("skipped %s: %s" % (name, skip_reason(output)))
    print("tests: %d passed, %d failed, %d skipped" % (totals["passed"], totals["failed"], totals["skipped"]))
    return 1 if totals["failed"] else 0


def table(paths):
    rows = {}
    bad_rounds = 0
    for round_no, path in enumerate(paths, 1):
        round_cases = cases(path)
        bad_rounds += any(status == "failed" for _, status, _, _ in round_cases)
        for name, status, seconds, output in round_cases:
            row = rows.setdefault(name, {"runs": 0, "failed": 0, "skipped": 0, "times": [], "fails": []})
            row["runs"] += 1
            if status == "skipped":
                row["skipped"] += 1
                continue
            row["times"].append(seconds)
            if status == "failed":
                row["failed"] += 1
                row["fails"].append((round_no, first_lines(output)))
    width = max([len(n) for n in rows] + [4])
    print("%-*s %5s %8s %8s %8s" % (width, "test", "runs", "failures", "min s", "max s"))
    for name in sorted(rows):
        row = rows[name]
        times = row["times"] or [0.0]
        note = " (%d skipped)" % row["skipped"] if row["skipped"] else ""
        print("%-*s %5d %8d %8.1f %8.1f%s" % (width, name, row["runs"], row["failed"], min(times), max(times), note))
    for name in sorted(rows):
        for round_no, lines in rows[name]["fails"]:
            print("round %d %s:" % (round_no, name))
            for line in lines:
                print("    " + line)
    print("rounds: %d, failed rounds: %d" % (len(paths), bad_rounds))


def main(argv):
    modes = {"counts": counts, "summary": summary, "table": table}
    if len(argv) < 3 or argv[1] not in modes:
        sys.exit(__doc__)
    sys.exit(modes[argv[1]](argv[2:]))


if __name__ == "__main__":
    main(sys.argv)
