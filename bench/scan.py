#!/usr/bin/env python3
"""Benchmark of originprob-scan beside R/qtl's scanone(method = "hk").

Normally started through bench/scan.sh, which builds the Release binaries
first. See bench/README.md, section "The QTL scan".
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import sha256  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

TRAITS = ["growth", "weight"]
# name: simulator arguments. Outbred founders (so that the parent of origin can
# be estimated), 18 chromosomes of 100 cM with 200 markers, 5% missing F2
# genotypes, step 1 cM; an imprinted QTL for growth and a Mendelian one for weight.
COMMON = ["--chromosomes", "18", "--markers", "200", "--length", "100", "--founders", "outbred",
          "--missing", "0.05", "--step", "1", "--no-rqtl",
          "--qtl", "growth:3:40:0.3:0.15:0.25", "--qtl", "weight:7:60:0.3:0.1:0"]
DATASETS = {
    "full": ["--families", "20", "--f2", "50", "--seed", "21"],
    "half": ["--families", "10", "--f2", "50", "--seed", "22"],
}


def parse_args(argv):
    p = argparse.ArgumentParser(
        prog="bench/scan.sh",
        description="Runs originprob-scan and R/qtl's scanone(method = \"hk\") with permutations on the "
                    "origin probabilities of simulated crosses, checks that their LODs agree and prints "
                    "the times.")
    p.add_argument("datasets", nargs="*", default=["full", "half"],
                   help="datasets: full (1,000 F2), half (500 F2); default both")
    p.add_argument("--binaries", required=True, help="build directory with originprob, -csv and -scan")
    p.add_argument("--work-dir", required=True, help="directory for the data and the results")
    p.add_argument("--permutations", type=int, default=1000, help="permutations (default 1000)")
    p.add_argument("--rqtl-permutations", type=int, default=None,
                   help="permutations of the R/qtl run (default: as many as the program's)")
    p.add_argument("--threads", type=int, default=min(8, os.cpu_count() or 1),
                   help="threads of the program's parallel run (default: min(8, cores))")
    p.add_argument("--runs", type=int, default=3,
                   help="runs of each measurement of the program, the median counts (default 3)")
    p.add_argument("--rqtl-runs", type=int, default=1, help="runs of R/qtl (default 1)")
    p.add_argument("--no-rqtl", action="store_true", help="run only the program")
    args = p.parse_args(argv)
    for d in args.datasets:
        if d not in DATASETS:
            p.error("unknown dataset %s (choose from %s)" % (d, ", ".join(DATASETS)))
    if args.rqtl_permutations is None:
        args.rqtl_permutations = args.permutations
    return args


def timed(cmd, cwd, stdin=None, stdout=None):
    """Runs cmd under GNU time -v; returns (wall s, cpu s, peak MB, stderr text)."""
    report = os.path.join(cwd, ".time")
    full = ["/usr/bin/time", "-v", "-o", report] + cmd
    with open(stdin) if stdin else open(os.devnull) as fin, \
            open(stdout, "w") if stdout else open(os.devnull, "w") as fout:
        r = subprocess.run(full, cwd=cwd, stdin=fin, stdout=fout, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        sys.exit("bench/scan.py: %s failed (status %d):\n%s" % (" ".join(cmd), r.returncode, r.stderr))
    text = open(report).read()

    def field(name):
        return re.search(re.escape(name) + r": (.*)", text).group(1).strip()
    wall = field("Elapsed (wall clock) time (h:mm:ss or m:ss)")
    parts = [float(x) for x in wall.split(":")]
    seconds = parts[-1] + 60 * parts[-2] + (3600 * parts[-3] if len(parts) > 2 else 0)
    cpu = float(field("User time (seconds)")) + float(field("System time (seconds)"))
    mb = int(field("Maximum resident set size (kbytes)")) / 1024.0
    return seconds, cpu, mb, r.stderr


def prepare(name, args):
    """The simulated cross, its originprob output and the CSV table for R; made once."""
    d = os.path.join(args.work_dir, "data", name)
    stamp_want = "\n".join([sha256(os.path.join(ROOT, "tools", "simulate.py")),
                            sha256(os.path.join(args.binaries, "originprob")),
                            " ".join(DATASETS[name] + COMMON)]) + "\n"
    stamp = os.path.join(d, ".stamp")
    if os.path.exists(stamp) and open(stamp).read() == stamp_want:
        return d
    if os.path.exists(d):
        shutil.rmtree(d)
    os.makedirs(d)
    print("bench/scan.py: preparing %s (simulation and originprob run)" % name, flush=True)
    subprocess.run([sys.executable, os.path.join(ROOT, "tools", "simulate.py")] + DATASETS[name] + COMMON +
                   ["--out-dir", d], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(d, "answers.txt")) as fin, open(os.path.join(d, "originprob.log"), "w") as fout:
        subprocess.run([os.path.join(args.binaries, "originprob")], cwd=d, stdin=fin, stdout=fout,
                       stderr=subprocess.STDOUT, check=True)
    with open(os.path.join(d, "probs.csv"), "w") as fout:
        subprocess.run([os.path.join(args.binaries, "originprob-csv"), "output.txt", "--step", "1"], cwd=d,
                       stdout=fout, check=True)
    open(stamp, "w").write(stamp_want)
    return d


def counts(d):
    with open(os.path.join(d, "output.txt")) as f:
        n, k = (int(x) for x in f.readline().split())
    with open(os.path.join(d, "probs.csv")) as f:
        rows = sum(1 for _ in f) - 1
    positions = rows // n
    return n, k, positions


def program(d, args, permutations, threads, tag):
    cmd = [os.path.join(args.binaries, "originprob-scan"), "output.txt", "--phenotypes", "phenotypes.csv",
           "--step", "1", "--permutations", str(permutations), "--threads", str(threads),
           "-o", "scan-%s.csv" % tag, "--peaks", "peaks-%s.csv" % tag]
    for t in TRAITS:
        cmd += ["--trait", t]
    runs = [timed(cmd, d, stdout=os.path.join(d, "scan-%s.log" % tag)) for _ in range(args.runs)]
    return statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs), max(r[2] for r in runs)


def rqtl(d, args):
    cmd = ["Rscript", os.path.join(HERE, "scan.R"), "probs.csv", "phenotypes.csv", ",".join(TRAITS),
           str(args.rqtl_permutations), "rqtl-lods.txt"]
    runs = [timed(cmd, d) for _ in range(args.rqtl_runs)]
    phases = {}
    thresholds = {}
    for run in runs:
        for line in run[3].splitlines():
            f = line.split()
            if f[:1] == ["rqtl-time"]:
                phases.setdefault(f[1], []).append(float(f[2]))
            elif f[:1] == ["rqtl-threshold"]:
                thresholds[f[1]] = (float(f[2]), float(f[3]))
    phases = {k: statistics.median(v) for k, v in phases.items()}
    return statistics.median(r[0] for r in runs), phases, thresholds, max(r[2] for r in runs)


def lodcheck(d):
    """Largest |R/qtl LOD - lod_adi| over traits, chromosomes and positions."""
    r = {}
    for line in open(os.path.join(d, "rqtl-lods.txt")):
        f = line.split()
        r[(f[0], float(f[1]))] = [float(x) for x in f[2:]]
    worst, where, seen = 0.0, None, 0
    with open(os.path.join(d, "scan-perm1.csv")) as f:
        header = f.readline().strip().split(",")
        col = {c: i for i, c in enumerate(header)}
        for line in f:
            v = line.strip().split(",")
            key = (v[col["chromosome"]], float(v[col["position"]]))
            lod = float(v[col["lod_adi"]])
            diff = abs(lod - r[key][TRAITS.index(v[col["trait"]])])
            seen += 1
            if diff > worst:
                worst, where = diff, (v[col["trait"]], key)
    if seen != len(r) * len(TRAITS):
        sys.exit("bench/scan.py: %d LODs of the program against %d of R/qtl" % (seen, len(r) * len(TRAITS)))
    return worst, where


def thresholds(d, tag):
    out = {}
    for line in open(os.path.join(d, "scan-%s.log" % tag)):
        f = line.split()
        if len(f) == 4 and f[0] in TRAITS and f[1] == "lod_adi":
            out[f[0]] = (float(f[2]), float(f[3]))
    return out


def main(argv):
    args = parse_args(argv)
    rows = []
    failed = False
    quarter = max(1, args.permutations // 4)
    for name in args.datasets:
        d = prepare(name, args)
        n, k, positions = counts(d)
        print("bench/scan.py: %s: %d F2, %d chromosomes, %d positions, %d traits" % (name, n, k, positions,
                                                                                    len(TRAITS)), flush=True)
        t0 = program(d, args, 0, 1, "none")
        tq = program(d, args, quarter, 1, "quarter")
        t1 = program(d, args, args.permutations, 1, "perm1")
        tt = program(d, args, args.permutations, args.threads, "permT")
        same = open(os.path.join(d, "peaks-perm1.csv")).read() == open(os.path.join(d, "peaks-permT.csv")).read()
        if not same:
            failed = True
        row = {"name": name, "n": n, "positions": positions, "t0": t0, "tq": tq, "t1": t1, "tt": tt,
               "same": same, "ours": thresholds(d, "perm1")}
        if not args.no_rqtl:
            wall, phases, rthr, rmb = rqtl(d, args)
            worst, where = lodcheck(d)
            row.update({"rwall": wall, "rphases": phases, "rthr": rthr, "rmb": rmb, "worst": worst,
                        "where": where})
            if not worst <= 1e-6:
                failed = True
        rows.append(row)

    units = lambda r, perms: perms * r["positions"] * r["n"] * len(TRAITS)
    print()
    print("program: originprob-scan, 2 traits, %d permutations (and %d for the linearity), step 1 cM" %
          (args.permutations, quarter))
    head = ["dataset", "F2", "positions", "program s (%d thr)" % args.threads, "program s (1 thr)",
            "of it without perms", "ns/unit (%d perms)" % args.permutations, "ns/unit (%d perms)" % quarter,
            "program MB"]
    if not args.no_rqtl:
        head += ["R/qtl perms s", "R/qtl scan s", "R/qtl process s", "ratio (%d thr)" % args.threads,
                 "ratio (1 thr)", "R/qtl MB", "max |LOD diff|"]
    table = [head]
    for r in rows:
        perunit = lambda t, perms: "%.2f" % ((t[0] - r["t0"][0]) / units(r, perms) * 1e9)
        line = [r["name"], str(r["n"]), str(r["positions"]), "%.2f" % r["tt"][0], "%.2f" % r["t1"][0],
                "%.2f" % r["t0"][0], perunit(r["t1"], args.permutations), perunit(r["tq"], quarter),
                "%.0f" % max(r["t1"][2], r["tt"][2])]
        if not args.no_rqtl:
            rperm = r["rphases"]["permutations"] * args.permutations / max(1, args.rqtl_permutations)
            rwork = rperm + r["rphases"]["scan"]
            line += ["%.1f" % rperm, "%.2f" % r["rphases"]["scan"], "%.1f" % r["rwall"],
                     "%.0f" % (rwork / r["tt"][0]), "%.0f" % (rwork / r["t1"][0]), "%.0f" % r["rmb"],
                     "%.1e" % r["worst"]]
        table.append(line)
    widths = [max(len(t[c]) for t in table) for c in range(len(head))]
    for t in table:
        print("  ".join(x.rjust(w) for x, w in zip(t, widths)))
    print()
    print("ns/unit: (1-thread time with permutations - without) / (permutations x positions x F2 x traits)")
    if not args.no_rqtl:
        print("ratio: R/qtl's scanone time (scan + permutations, inside R) / the program's whole process")
        if args.rqtl_permutations != args.permutations:
            print("R/qtl ran %d permutations; its permutation time is scaled to %d" %
                  (args.rqtl_permutations, args.permutations))
    for r in rows:
        print("%s: peaks with 1 and %d threads %s" % (r["name"], args.threads,
                                                       "identical" if r["same"] else "DIFFER"))
        for t in TRAITS:
            ours = r["ours"].get(t)
            text = "%s %s lod_adi thresholds 5%%/1%%: program %.3f/%.3f" % (r["name"], t, ours[0], ours[1])
            if not args.no_rqtl and t in r["rthr"]:
                text += ", R/qtl %.3f/%.3f" % r["rthr"][t]
            print(text)
        if not args.no_rqtl:
            verdict = "ok" if r["worst"] <= 1e-6 else "FAILED"
            print("%s: LOD check (R/qtl 4way HK against lod_adi, tolerance 1e-6): %s, largest at %s %s" %
                  (r["name"], verdict, r["where"][0], r["where"][1]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
