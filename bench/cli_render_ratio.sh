#!/usr/bin/env bash
# The render time that chromaplane-cli reports against the in-process figure of render_bench:
# the 17 presets at 512 x 512, one process each, summed, beside render_bench's pass over the
# same presets with the same engine and thread count. Rounds alternate the two so that a
# shared machine's load falls on both alike; the closing line gives the medians and their
# ratio.
#
# The tool prints whole milliseconds, cut down, so its sum runs about 8 ms (17 x 0.5 ms)
# low; the line "+ cut" adds that back for a fair ratio.
#
# Usage: bench/cli_render_ratio.sh [BUILD_DIR] [ROUNDS] [ENGINE] [THREADS]
#   defaults: build 5 avx512 0; ENGINE is avx2 or avx512, THREADS 1 or 0 (one per core)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-5}
engine=${3:-avx512}
threads=${4:-0}
case "$engine" in avx2 | avx512) ;; *) echo "ENGINE must be avx2 or avx512" >&2; exit 2 ;; esac
case "$threads" in 1) column=${engine}_single ;; 0) column=${engine}_all ;;
  *) echo "THREADS must be 1 or 0" >&2; exit 2 ;; esac
cli=$build/cli/chromaplane-cli
bench=$build/bench/render_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "CPU: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores;" \
  "engine $engine, threads $threads, $rounds rounds"
for round in $(seq "$rounds"); do
  sum=0
  for k in $(seq 0 16); do
    ms=$("$cli" render --engine "$engine" --threads "$threads" --preset "$k" \
      --output "$work/p.png" | sed -n 's/^Render time: \([0-9]*\) ms$/\1/p')
    sum=$((sum + ms))
  done
  pass=$("$bench" --benchmark_filter="render_all_presets_512_${column}/" 2>/dev/null |
    awk -v c="$column" '$1 == c {print $2}')
  echo "$sum $pass" >>"$work/rounds"
  awk -v r="$round" '{printf "round %s: cli %d ms, render_bench %.1f ms, ratio %.3f\n", r, $1, $2, $1 / $2}' \
    <(tail -1 "$work/rounds")
done
cli_median=$(cut -d' ' -f1 "$work/rounds" | median)
bench_median=$(cut -d' ' -f2 "$work/rounds" | median)
awk -v c="$cli_median" -v b="$bench_median" 'BEGIN {
  printf "median: cli %.1f ms, render_bench %.1f ms, ratio %.3f\n", c, b, c / b
  printf "+ cut:  cli %.1f ms, ratio %.3f\n", c + 8.5, (c + 8.5) / b }'
