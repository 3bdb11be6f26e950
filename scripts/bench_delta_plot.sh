#!/usr/bin/env bash
# Times `varnox --all` against R's ape (delta.plot) on the same random matrix, whole processes,
# one thread, each run in turn so that a drift of the machine's speed reaches both: reports the
# median CPU seconds of each and their ratio, and how many quartets the two δ histograms put in
# different bins (a few, each near a bin edge: single precision against ape's double). Needs R
# with ape (apt-get install r-cran-ape); not part of the test suite.
#
# Usage: scripts/bench_delta_plot.sh [taxa] [runs] [path/to/varnox]
#        (defaults: 300 taxa, 5 runs, build/release/varnox)
set -eu

taxa=${1:-300}
runs=${2:-5}
program=$(realpath "${3:-build/release/varnox}")
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
command -v Rscript > /dev/null || { echo "needs Rscript with ape" >&2; exit 2; }
work=$(mktemp -d /tmp/delta-plot-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A symmetric matrix of uniform distances with six decimals, in PHYLIP square form.
Rscript - "$taxa" <<'EOF'
n <- as.integer(commandArgs(TRUE)[1])
set.seed(n)
d <- matrix(0, n, n)
d[upper.tri(d)] <- round(runif(n * (n - 1) / 2), 6)
d <- d + t(d)
rows <- sprintf("t%-9d %s", seq_len(n), apply(d, 1, function(r) paste(sprintf("%.6f", r), collapse = " ")))
writeLines(c(as.character(n), rows), "m.phy")
EOF

cat > ape.R <<'EOF'
suppressMessages(library(ape))
x <- scan("m.phy", what = "", quiet = TRUE)
n <- as.integer(x[1])
v <- matrix(as.numeric(x[-1][-seq(1, n * (n + 1), by = n + 1)]), n, byrow = TRUE)
h <- delta.plot(v, plot = FALSE)$counts
writeLines(as.character(h), "ape.counts")
EOF

cpu() {  # user + system seconds of one run of "$@", to the microsecond
  python3 - "$@" <<'PY'
import os, subprocess, sys
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
_, status, usage = os.wait4(child.pid, 0)
if status != 0:
    sys.exit(f"{sys.argv[1]} failed")
print(f"{usage.ru_utime + usage.ru_stime:.6f}")
PY
}
for _ in $(seq "$runs"); do
  cpu "$program" --all -j 1 m.phy >> varnox.cpu
  cpu Rscript ape.R >> ape.cpu
done
median() { sort -g "$1" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
v=$(median varnox.cpu)
a=$(median ape.cpu)
echo "taxa $taxa, $runs runs, median CPU seconds: varnox --all -j 1 $v, ape delta.plot $a, ratio $(awk -v v="$v" -v a="$a" 'BEGIN { printf "%.4f (1/%.2f)", v / a, a / v }')"

# The histograms: the JSON line's delta_histogram against ape's counts.
"$program" --all --output=jsonl m.phy > varnox.jsonl
python3 - <<'EOF'
import json
mine = json.loads(open("varnox.jsonl").readline())["delta_histogram"]
ape = [int(x) for x in open("ape.counts").read().split()]
moved = sum(abs(a - b) for a, b in zip(mine, ape)) // 2
print(f"histograms: {moved} of {sum(ape)} quartets in another bin than ape's")
EOF
