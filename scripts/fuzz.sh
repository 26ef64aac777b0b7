#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS]: builds the libFuzzer targets with clang
# (build-fuzz/, AddressSanitizer, UndefinedBehaviorSanitizer, leak
# detection) and fuzzes every target for about SECONDS of wall time in all
# (default 60), STOMIRA_FUZZ_JOBS targets at a time (default 4). Each target
# starts from its committed seeds (fuzz/corpus/<target>/) and keeps what it
# finds in build-fuzz/corpus/<target>/; a failing input is saved under
# build-fuzz/findings/<target>/. Ends with one line per target (runs,
# findings) and fails when anything was found. Copy a finding to
# fuzz/reproducers/<target>/ once it is mended: the normal test suite
# replays them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/common.sh"

seconds="${1:-60}"
jobs="${STOMIRA_FUZZ_JOBS:-4}"
clang_packages=(clang libclang-rt-14-dev)
STOMIRA_PACKAGES+=("${clang_packages[@]}")
ensure_packages
STOMIRA_FUZZ=1 STOMIRA_BUILD_JOBS="$jobs" build_project
build="$root/build-fuzz"

targets=()
for f in "$build"/fuzz/fuzz_*; do targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
n=${#targets[@]}
(( n > 0 )) || { echo "fuzz.sh: no targets built" >&2; exit 1; }
# Batches of `jobs` targets share the time: about `seconds` in all.
rounds=$(( (n + jobs - 1) / jobs ))
per=$(( seconds / rounds ))
(( per >= 5 )) || per=5
echo "Fuzzing $n targets, $jobs at a time, $per s each"
rm -rf "$build/findings" "$build/logs"

# Work files on a memory file system when there is one.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

run_target() {
  local t="$1" work="$build/corpus/$1" found="$build/findings/$1" log="$build/logs/$1.log"
  mkdir -p "$work" "$found" "$(dirname "$log")"
  # A hang: 20 s for one input; a memory blow-up: 2.5 GB.
  "$build/fuzz/fuzz_$t" "$work" "$root/fuzz/corpus/$t" \
    -max_total_time="$per" -timeout=20 -rss_limit_mb=2560 -max_len=65536 \
    -artifact_prefix="$found/" -print_final_stats=1 >"$log" 2>&1 || true
}

i=0
for t in "${targets[@]}"; do
  run_target "$t" &
  i=$((i + 1))
  if (( i % jobs == 0 )); then wait; fi
done
wait

total_runs=0
total_findings=0
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  findings="$(find "$build/findings/$t" -type f | wc -l)"
  printf '%-12s %10s runs  %s findings\n' "$t" "${runs:-?}" "$findings"
  total_runs=$((total_runs + ${runs:-0}))
  total_findings=$((total_findings + findings))
done
printf '%-12s %10s runs  %s findings\n' "all" "$total_runs" "$total_findings"
if (( total_findings > 0 )); then
  echo "Findings are in $build/findings/ (logs in $build/logs/)" >&2
  exit 1
fi
