#!/usr/bin/env bash
# Runs a built varnox on hostile and huge inputs generated in a scratch directory, and checks the
# outcome of each: exit status, what standard error says, and that it ends within its time limit.
# Prints the wall time and peak memory of every run. Takes a few minutes (mostly making the
# inputs) and about 2 GB of disk; not part of the test suite.
#
# Usage: scripts/hostile_inputs.sh [path/to/varnox]     (default: build/release/varnox)
set -u

varnox=$(realpath "${1:-build/release/varnox}")
[ -x "$varnox" ] || { echo "no program at $varnox" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time" >&2; exit 2; }
work=$(mktemp -d /tmp/varnox-hostile-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
mb100=$((100 * 1024 * 1024))

# check NAME LIMIT_SECONDS EXPECTED_STATUS STDERR_PATTERN COMMAND...
# Runs COMMAND (a shell command line) with stdout to out.txt and stderr to err.txt.
check() {
  local name=$1 limit=$2 want=$3 pattern=$4
  shift 4
  /usr/bin/time -f '%e %M' -o time.txt bash -c "$*" >out.txt 2>err.txt
  local status=$?
  read -r secs kb < <(tail -n 1 time.txt)  # after "Command exited with ..." when it failed
  local verdict=ok
  if [ "$status" != "$want" ]; then verdict="FAIL (status $status, expected $want)"; fi
  if [ -n "$pattern" ] && ! grep -q -- "$pattern" err.txt; then
    verdict="FAIL (stderr lacks '$pattern': $(head -c 200 err.txt))"
  fi
  if awk -v s="$secs" -v l="$limit" 'BEGIN { exit !(s > l) }'; then
    verdict="FAIL (took ${secs}s, limit ${limit}s)"
  fi
  [ "$verdict" = ok ] || failures=$((failures + 1))
  printf '%-44s %7ss %8d KB  %s\n' "$name" "$secs" "$kb" "$verdict"
}

# The reference matrix and its report, to compare the huge variants with.
m4_rows=("A 0 3 4 5" "B 3 0 5 4" "C 4 5 0 3" "D 5 4 3 0")
{ echo 4; printf '%s\n' "${m4_rows[@]}"; } >m4.txt
"$varnox" -T m4.txt | tail -n +2 >m4.expected

same_report() {  # the report of out.txt, Filename line aside, equals the reference
  tail -n +2 out.txt | cmp -s - m4.expected || { echo "  report differs" >&2; failures=$((failures + 1)); }
}

echo "== header claiming 5000 taxa, then a few values"
printf '5000\nA 0 1 2\n' >few.txt
check "extended, standard input" 1 1 "end of input" "'$varnox' - <few.txt"
{ printf '%5000s\n' '' | tr ' ' '\t'; printf 'A\t0\t1\n'; } >few_tab.txt
check "tab-separated, standard input" 1 1 "end of input" "'$varnox' -t - <few_tab.txt"

echo "== 100 MB labels and lines"
{ printf '4\n'; head -c $mb100 /dev/zero | tr '\0' x; echo ' 0 3 4 5'; printf '%s\n' "${m4_rows[@]:1}"; } >label.txt
check "100 MB label" 10 0 "" "'$varnox' -T label.txt"
same_report
check "100 MB label in the per-taxon table" 10 0 "" "'$varnox' -T -i label.txt"
[ "$(awk 'length > 100000000 { n++ } END { print n + 0 }' out.txt)" = 1 ] ||
  { echo "  label not printed whole" >&2; failures=$((failures + 1)); }
{ printf '4'; head -c $mb100 /dev/zero | tr '\0' ' '; echo ' remark'; printf '%s\n' "${m4_rows[@]}"; } >line.txt
check "100 MB header line" 10 0 "" "'$varnox' -T line.txt"
same_report
{ printf '4\nA 0 '; head -c $mb100 /dev/zero | tr '\0' 0; echo '3 4 5'; printf '%s\n' "${m4_rows[@]:1}"; } >number.txt
check "100 MB number (leading zeros)" 10 0 "" "'$varnox' -T number.txt"
same_report
{ head -c $mb100 /dev/zero | tr '\0' x; printf '\t\t\t\t\n'; printf 'A\t0\t3\t4\t5\nB\t3\t0\t5\t4\nC\t4\t5\t0\t3\nD\t5\t4\t3\t0\n'; } >tabline.txt
check "100 MB tab-separated header line" 10 0 "" "'$varnox' -t -T tabline.txt"
same_report
{ printf '5001'; head -c $mb100 /dev/zero | tr '\0' '\t'; printf '\n'; } >tabs.txt
check "100 MB of tabs as a tab-separated header" 10 1 "range error" "'$varnox' -t tabs.txt"

echo "== files of nothing useful"
head -c $mb100 /dev/zero >nul.txt
check "100 MB of NUL bytes" 5 1 "Wrong file format." "'$varnox' nul.txt"
check "endless NUL bytes (/dev/zero)" 5 1 "Wrong file format." "'$varnox' /dev/zero"
head -c $mb100 /dev/zero | tr '\0' ' ' >blanks.txt
check "100 MB of blanks" 10 0 "" "'$varnox' blanks.txt"
head -c $mb100 /dev/zero | tr '\0' '\n' >lines.txt
check "100 MB of line ends" 10 0 "" "'$varnox' lines.txt"
head -c $mb100 /dev/zero | tr '\0' '\f' >pages.txt
check "100 MB of page marks" 10 0 "" "'$varnox' pages.txt"
head -c $((8 * 1024 * 1024)) /dev/urandom >random.txt
check "8 MB of random bytes" 5 1 "" "'$varnox' -T random.txt"

echo "== unusable input names"
mkdir dir
python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("sock")'
check "a directory" 1 1 "Invalid filename." "'$varnox' dir"
check "a socket" 1 1 "Invalid filename." "'$varnox' sock"

echo "== standard output closed early or full"
for k in $(seq 20000); do cat m4.txt; done >many.txt
check "output into a closed pipe (| head -1)" 5 0 "" \
  "'$varnox' many.txt 2>/dev/null | head -1 >/dev/null; s=\${PIPESTATUS[0]}; echo \$s >&2; [ \$s != 0 ]"
check "output to /dev/full" 5 1 "output error" "'$varnox' many.txt >/dev/full"

echo "== 5000-taxon matrices through standard input"
python3 - <<'EOF'
n = 5000
values = ["0"] + [f"{(k * 7919) % 100000 / 1000 + 0.001:.3f}" for k in range(1, 8192)]
rows = [[values[i ^ j] for j in range(n)] for i in range(n)]
with open("big.e", "w") as f:
    f.write(f"{n}\n")
    for i in range(n):
        f.write(f"taxon_{i} " + " ".join(rows[i]) + "\n")
with open("big.p", "w") as f:
    f.write(f"{n}\n")
    for i in range(n):
        f.write(f"t{i:<9d}" + " ".join(rows[i]) + "\n")
with open("big.t", "w") as f:
    f.write("".join(f"\ttaxon {i}" for i in range(n)) + "\n")
    for i in range(n):
        f.write(f"taxon {i}\t" + "\t".join(rows[i]) + "\n")
EOF
for format in e p t; do
  size=$(du -m big.$format | cut -f1)
  check "-$format -Q, ${size} MB (too many quartets)" 30 1 "Too many quartets." "cat big.$format | '$varnox' -$format -"
  check "-$format -T, ${size} MB (too many triplets)" 30 1 "Too many triplets." "cat big.$format | '$varnox' -$format -T -"
done

echo
if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
