#!/usr/bin/env bash
# Runs the fuzz targets of a KORVA_FUZZ build, each for a bounded time, from seed corpora
# copied out of the example decks and scans. Exits non-zero when any target finds a crash,
# a hang, a leak or undefined behaviour (the input is kept in <build>/fuzz/<target>/).
#
#   tests/fuzz/run_fuzzers.sh BUILD_DIR SECONDS [TARGET...]
#   targets: read_free read_fixed deck observed_scan cad4_scan hasylab_scan spec_scan nexus_scan
#   (default: all)
# FUZZ_RUNS=n in the environment also ends each target after n inputs.
set -u -o pipefail

build=$(cd "${1:?build directory}" && pwd)
seconds=${2:?seconds per target}
shift 2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(read_free read_fixed deck observed_scan cad4_scan hasylab_scan spec_scan nexus_scan)

# Seed files of a target, from the sources (nothing is ever written there).
seeds() {
  local ex=$source_dir/examples gd=$source_dir/tests/golden/decks sd=$source_dir/tests/scans/data
  case $1 in
    read_free|read_fixed) ls "$ex"/*.inp "$gd"/*.inp "$ex"/*.obs "$gd"/*.obs "$sd"/* ;;
    deck) ls "$ex"/*.inp "$gd"/*.inp "$source_dir"/tests/engine/data/*.inp ;;
    observed_scan) ls "$ex"/*.obs "$gd"/*.obs "$sd"/*.obs ;;
    cad4_scan) ls "$ex"/yig.dat "$sd"/yig882.dat ;;
    hasylab_scan) ls "$ex"/si222ag2.dat "$sd"/si222.dat "$gd"/si222_hasylab.dat ;;
    spec_scan) ls "$ex"/*.spec ;;
    nexus_scan) ls "$ex"/*.nxs "$sd"/*.nxs ;;
  esac
}

# Longest input a target is given, bytes: a few lines for the record readers, a deck with
# room to grow, a dozen observed-scan records, and scan files of a few blocks.
max_len() {
  case $1 in
    read_free|read_fixed) echo 4096 ;;
    deck) echo 8192 ;;
    observed_scan) echo 1024 ;;
    nexus_scan) echo 32768 ;;  # the whole example file and room to grow
    *) echo 3072 ;;
  esac
}

# Copies a seed into the corpus; a long scan file as windows of 40 lines (each a few blocks,
# the first with the file's head), so that every seed fits the target's max_len.
add_seed() {
  local f=$1 dir=$2 name lines start
  name=seed_$(basename "$f")
  case $f in *.nxs) cp -n "$f" "$dir/$name"; return ;; esac  # a binary file is taken whole
  lines=$(wc -l <"$f")
  if [ "$(wc -c <"$f")" -le 3072 ]; then cp -n "$f" "$dir/$name"; return; fi
  for start in 1 $((lines / 4)) $((lines / 2)) $((3 * lines / 4)); do
    tail -n +"$start" "$f" | head -n 40 >"$dir/$name.$start"
  done
}

failed=()
summary=()
for t in "${targets[@]}"; do
  exe=$build/korva_fuzz_$t
  if [ ! -x "$exe" ]; then echo "no fuzz target $exe" >&2; failed+=("$t (not built)"); continue; fi
  work=$build/fuzz/$t
  mkdir -p "$work/corpus" "$work/artifacts"
  seeds "$t" | while read -r f; do add_seed "$f" "$work/corpus"; done
  echo "=== fuzzing $t for $seconds s (log: $work/log.txt)"
  (cd "$work" && "$exe" -max_total_time="$seconds" -runs="${FUZZ_RUNS:--1}" -max_len="$(max_len "$t")" -timeout=20 \
      -rss_limit_mb=2560 -dict="$source_dir/tests/fuzz/korva.dict" -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log.txt" 2>&1)
  rc=$?
  last=$(grep -E '^#[0-9]+' "$work/log.txt" | tail -1)
  runs=$(grep -E '^stat::number_of_executed_units' "$work/log.txt" | awk '{print $2}')
  summary+=("$(printf '%-14s runs %-10s %s' "$t" "${runs:-?}" "$last")")
  if [ $rc -ne 0 ]; then
    failed+=("$t")
    echo "--- $t FOUND A FAULT (exit $rc); input in $work/artifacts/:" >&2
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written|#[0-9]+ in ' "$work/log.txt" | head -40 >&2
  fi
done

printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: no findings"
