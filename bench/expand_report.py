#!/usr/bin/env python3
"""Turns the expansion benchmark's JSON output into the README's table.

    build/default/bench/expand_bench --benchmark_repetitions=3 \\
        --benchmark_report_aggregates_only=true \\
        --benchmark_out=expand.json --benchmark_out_format=json
    bench/expand_report.py expand.json [expand.dat]

Uses the median of the repetitions.  With a second argument it also writes
the figures as columns (files, then milliseconds for glob, the hook, bash and
the one-slot growth) for plotting.
"""
import json
import sys

data = json.load(open(sys.argv[1]))
ms = {}
for b in data["benchmarks"]:
    if b.get("aggregate_name", "median") != "median":
        continue
    name, size = b["run_name"].split("/")[:2]
    t = b["real_time"]
    unit = b.get("time_unit", "ms")
    t *= {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[unit]
    ms[(name, int(size))] = t

sizes = sorted({s for (_, s) in ms})
print("| files | glob alone | expand_glob | ratio | per word | bash | ratio | one-slot growth | ratio |")
print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
rows = []
for n in sizes:
    g = ms.get(("Glob", n))
    e = ms.get(("Expand", n))
    b = ms.get(("Bash", n))
    o = ms.get(("OneSlot", n))
    cell = lambda v: "%.2f ms" % v if v is not None else "–"
    ratio = lambda v: "%.2f×" % (v / g) if v is not None and g else "–"
    per = "%.0f ns" % (e * 1e6 / n) if e is not None else "–"
    print("| %d | %s | %s | %s | %s | %s | %s | %s | %s |"
          % (n, cell(g), cell(e), ratio(e), per, cell(b), ratio(b), cell(o), ratio(o)))
    rows.append((n, g, e, b, o))

if len(sys.argv) > 2:
    with open(sys.argv[2], "w") as f:
        for r in rows:
            f.write(" ".join("%s" % ("%.4f" % v if isinstance(v, float) else ("NaN" if v is None else v)) for v in r) + "\n")
