"""corvin.quartets on a float64 array against varnox on the same matrix read from a file.

    PYTHONPATH=build/python/python python3 bench/python_quartets.py build/python/varnox [N] [RUNS]

The matrix: N taxa (default 150), points in a plane with noise, written with every double digit so
that varnox reads the same single-precision values. Python is timed in-process (the call alone:
conversion, checks, the loop and the result object); varnox as a whole process, its start-up,
reading and report included. Both run on one thread. Two pairs: the default call against
varnox --output=tsv, which computes the same values (the delta histogram, its standard deviation
and the Q-residual), and distributions=False against varnox's default text report. Runs alternate,
and each ratio is taken pair by pair: the median of the ratios is printed, with the medians of
the times.
"""

import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import corvin


def child_cpu(args):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(args, stdout=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def own_cpu(call):
    start, cpu = time.perf_counter(), time.process_time()
    call()
    return time.perf_counter() - start, time.process_time() - cpu


def main():
    varnox = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 150
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 21
    rng = np.random.default_rng(1)
    x = rng.random((n, 3))
    d = np.sqrt(((x[:, None, :] - x[None, :, :]) ** 2).sum(-1)) + 0.05 * rng.random((n, n))
    d = np.triu(d, 1)
    d = d + d.T
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "d.dist")
        with open(path, "w") as f:
            f.write(f"{n}\n")
            for i in range(n):
                f.write(f"t{i} " + " ".join(repr(v) for v in d[i]) + "\n")
        calls = {"python": lambda: corvin.quartets(d, threads=1),
                 "lean": lambda: corvin.quartets(d, threads=1, distributions=False)}
        commands = {"tsv": [varnox, "-j1", "--output=tsv", path], "text": [varnox, "-j1", path]}
        times = {name: [] for name in [*calls, *commands]}
        for k in range(runs + 1):  # the first round warms up
            for name, call in calls.items():
                times[name].append(own_cpu(call))
            for name, args in commands.items():
                times[name].append(child_cpu(args))
        times = {name: ts[1:] for name, ts in times.items()}
    print(f"{n} taxa, {runs} paired runs, medians (wall s, cpu s):")
    for name, ts in times.items():
        print(f"  {name:7} wall {statistics.median(t[0] for t in ts):.4f}"
              f"  cpu {statistics.median(t[1] for t in ts):.4f}")
    for mine, theirs, what in (("python", "tsv", "every value"),
                               ("lean", "text", "distributions=False / default report")):
        for k, clock in ((0, "wall"), (1, "cpu")):
            ratio = statistics.median(p[k] / v[k] for p, v in zip(times[mine], times[theirs]))
            print(f"  {what}: corvin.quartets / varnox {theirs} {ratio:.3f} ({clock})")


if __name__ == "__main__":
    main()
