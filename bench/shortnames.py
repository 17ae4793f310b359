#!/usr/bin/env python3
"""Summarises callgrind_annotate output: drops argument lists, binary names and
source directories, and adds up the lines of one function (callgrind lists the
code inlined from each header, and each recursion level, on a line of its own).

    callgrind_annotate --auto=no --inclusive=no FILE | bench/shortnames.py [N]
    callgrind_annotate --auto=no --inclusive=yes FILE | bench/shortnames.py --inclusive [N]

With --inclusive the lines of one function are not added up but the largest is
kept, since inclusive costs of nested and recursive calls overlap.
"""

import re
import sys

LINE = re.compile(r"^\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(.*)$")


def strip_args(text):
    out, depth = [], 0
    for ch in text:
        if ch == "(":
            if depth == 0:
                out.append("()")
            depth += 1
        elif ch == ")":
            depth = max(0, depth - 1)
        elif depth == 0:
            out.append(ch)
    return "".join(out)


def function_name(rest):
    rest = re.sub(r" \[[^\]]*\]$", "", rest)           # [binary]
    rest = re.sub(r"^\S*?:(?=\S)", "", rest, count=1) if not rest.startswith("???") else rest
    rest = rest.replace("(anonymous namespace)::", "")
    rest = strip_args(rest)
    rest = re.sub(r"'\d+$", "", rest)                   # recursion level
    rest = re.sub(r" \[clone [^\]]*\]", "", rest)
    return rest.strip()


def main():
    argv = sys.argv[1:]
    inclusive = "--inclusive" in argv
    argv = [a for a in argv if a != "--inclusive"]
    top = int(argv[0]) if argv else 25
    total = None
    sums = {}
    for line in sys.stdin:
        if "PROGRAM TOTALS" in line:
            total = int(line.split()[0].replace(",", ""))
            continue
        m = LINE.match(line)
        if not m:
            continue
        name = function_name(m.group(2))
        n = int(m.group(1).replace(",", ""))
        sums[name] = max(sums.get(name, 0), n) if inclusive else sums.get(name, 0) + n
    if not total:
        print("no callgrind totals found", file=sys.stderr)
        return 1
    print("%15s  %6s  %s" % ("instructions", "share", "function"))
    for name, n in sorted(sums.items(), key=lambda kv: -kv[1])[:top]:
        print("%15s  %5.1f%%  %s" % (format(n, ","), 100.0 * n / total, name))
    print("%15s  100.0%%  program total" % format(total, ","))
    return 0


if __name__ == "__main__":
    sys.exit(main())
