#!/usr/bin/env bash
# Runs the benchmarks and prints their table: bench/run.sh [collect|collect30|cli|download|library|responsive|startup ...]
#
# Configures and builds a Release build directory (build-bench, or $BENCH_BUILD_DIR) with the
# benchmarks switched on, runs each benchmark $RUNS times (default 5) and prints, per figure, the median
# over the runs: the program, each baseline, their ratio (the median of the ratios each run measured
# against its own baseline), the target and whether it was met. Each run's output is kept in
# <build dir>/bench-results/. Downloads go to a temporary folder inside the build directory (the same
# disk as the tree) and are deleted after each run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BENCH_BUILD_DIR:-$root/build-bench}
runs=${RUNS:-5}
benches=("$@")
((${#benches[@]})) || benches=(collect collect30 cli download library responsive startup)

# The tools the baselines and the start-up benchmark need; scripts/setup.sh installs them.
for tool in cmake ninja curl aria2c Xvfb; do
  if ! command -v "$tool" >/dev/null; then
    echo "run.sh: $tool is missing; running scripts/setup.sh first"
    scripts/setup.sh "$build" -DCMAKE_BUILD_TYPE=Release -DKESTRANO_BENCH=ON
    break
  fi
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRANO_BENCH=ON >/dev/null
cmake --build "$build" --parallel 2 --target bench_collect bench_cli bench_download bench_library bench_responsive bench_startup

results=$build/bench-results
rm -rf "$results"
mkdir -p "$results"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT

for bench in "${benches[@]}"; do
  if [ "$bench" = startup ] && [ -z "$xvfb_pid" ]; then
    # A private X server on a free display for the windows of the start-up benchmark.
    exec {display_fd}<> <(:)
    Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r -t 10 display_number <&"$display_fd"
    export DISPLAY=:$display_number
  fi
  for ((i = 1; i <= runs; i++)); do
    echo "== $bench, run $i of $runs (load $(cut -d' ' -f1 /proc/loadavg))"
    # The window benchmarks measure the real window on the offscreen platform; the start-up benchmark
    # chooses the platform of the windows it starts itself.
    program=bench_$bench
    extra=()
    # The same window benchmark against a service that answers each page after 30 ms.
    if [ "$bench" = collect30 ]; then program=bench_collect; extra=(--author v2000_p20_fstall30 --videos 2000 --pairs 5); fi
    (cd "$build" && QT_QPA_PLATFORM=offscreen "./$program" --scratch "$build" --run "$i" "${extra[@]}") >"$results/$bench-$i.txt" 2>"$results/$bench-$i.err" || {
      echo "run.sh: bench_$bench failed; see $results/$bench-$i.txt and .err"
      cat "$results/$bench-$i.err" >&2
      exit 1
    }
    grep -v '^figure ' "$results/$bench-$i.txt" || true
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The median of one figure of one benchmark over its runs (empty when it was not run).
median() {
  cat "$results/$1"-*.txt 2>/dev/null | awk -v name="$2" '$1 == "figure" && $2 == name { print $3 }' | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) exit; m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m }'
}
# "yes" when value op limit holds.
met() { awk -v v="$1" -v l="$3" -v op="$2" 'BEGIN { ok = (op == "<=") ? v <= l : v < l; print (v == "" ? "-" : ok ? "yes" : "NO") }'; }

echo
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores," \
  "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(uname -sr)"
echo "Load average (1, 5, 15 min) before: $load_before; after: $load_after. Medians of $runs runs."
echo
printf '| %-40s | %-12s | %-30s | %-7s | %-8s | %-4s |\n' "Benchmark" "Kestrano" "Baseline" "Ratio" "Target" "Met"
printf '|%s|%s|%s|%s|%s|%s|\n' "------------------------------------------" "--------------" "--------------------------------" "---------" "----------" "------"
row() { printf '| %-40s | %-12s | %-30s | %-7s | %-8s | %-4s |\n' "$@"; }
for bench in "${benches[@]}"; do
  case $bench in
    collect)
      r=$(median collect ratio)
      row "collect: 10,000 videos, zero latency" "$(median collect kestrano_s) s" \
        "libcurl replay $(median collect baseline_s) s" "$r" "<= 2.0" "$(met "$r" '<=' 2.0)"
      rows=$(median collect rows)
      row "collect: rows in the table" "${rows%.*}" "-" "-" "10000" "$([ "${rows%.*}" = 10000 ] && echo yes || echo NO)" ;;
    collect30)
      r=$(median collect30 ratio)
      row "collect: 2,000 videos, 30 ms a page" "$(median collect30 kestrano_s) s" \
        "libcurl replay $(median collect30 baseline_s) s" "$r" "<= 1.03" "$(met "$r" '<=' 1.03)" ;;
    cli)
      r=$(median cli list_ratio)
      row "cli list: 2,000 videos, 30 ms a page" "$(median cli list_s) s" "libcurl loop $(median cli list_loop_s) s" \
        "$r" "<= 1.03" "$(met "$r" '<=' 1.03)"
      r=$(median cli list0_ratio)
      row "cli list: 10,000 videos, zero latency" "$(median cli list0_s) s" "libcurl loop $(median cli list0_loop_s) s" \
        "$r" "<= 2.0" "$(met "$r" '<=' 2.0)"
      r=$(median cli rerun_ratio)
      row "cli download: 2,000 held, rerun" "$(median cli rerun_s) s" "cli list $(median cli rerun_list_s) s" \
        "$r" "<= 1.05" "$(met "$r" '<=' 1.05)"
      v=$(median cli rerun_video_requests)
      row "cli download: video requests in reruns" "${v%.*}" "-" "-" "0" "$([ "${v%.*}" = 0 ] && echo yes || echo NO)"
      r=$(median cli download_ratio)
      row "cli download: 48 x 16 MiB, -j 6" "$(median cli download_s) s" "curl $(median cli download_curl_s) s" \
        "$r" "<= 1.05" "$(met "$r" '<=' 1.05)"
      m=$(median cli download_peak_mib)
      row "cli download: peak resident memory" "$m MiB" "-" "-" "< 50 MiB" "$(met "$m" '<' 50)" ;;
    download)
      r=$(median download ratio)
      row "download: 48 x 16 MiB" "$(median download kestrano_s) s" \
        "curl $(median download curl_s) s, aria2c $(median download aria2c_s) s" "$r" "<= 1.05" "$(met "$r" '<=' 1.05)"
      r=$(median download memory_ratio)
      row "download: peak resident memory" "$(median download peak_mib) MiB" \
        "idle window $(median download idle_peak_mib) MiB" "$r" "<= 1.5" "$(met "$r" '<=' 1.5)"
      p=$(median download library_percent)
      row "download: time in library calls" "$(median download library_ms) ms" "-" "$p %" "< 1 %" "$(met "$p" '<' 1)"
      row "download: wall time with the library" "$(median download kestrano_s) s" \
        "without it $(median download without_library_s) s" "$(median download library_cost_ratio)" "-" "-"
      p=$(median download link_library_percent)
      row "download over a user's link: library calls" "$(median download link_library_ms) ms" \
        "run $(median download link_s) s" "$p %" "< 1 %" "$(met "$p" '<' 1)" ;;
    library)
      l=$(median library lookup_us)
      row "library: lookup in 100,000 records" "$l us" "hash map $(median library map_us) us" \
        "$(median library ratio)" "< 100 us" "$(met "$l" '<' 100)" ;;
    responsive)
      for c in collect download renumber; do
        longest=$(median responsive "${c}_longest_ms")
        row "responsive, $c: longest gap" "$longest ms" "idle $(median responsive "${c}_idle_longest_ms") ms" \
          "-" "< 20 ms" "$(met "$longest" '<' 20)"
        row "responsive, $c: p99 gap" "$(median responsive "${c}_p99_ms") ms" \
          "idle $(median responsive "${c}_idle_p99_ms") ms" "-" "-" "-"
      done ;;
    startup)
      r=$(median startup ratio)
      row "startup: start to window shown" "$(median startup kestrano_ms) ms" "bare window $(median startup bare_ms) ms" \
        "$r" "<= 1.5" "$(met "$r" '<=' 1.5)"
      r=$(median startup memory_ratio)
      row "startup: idle resident memory" "$(median startup kestrano_rss_mib) MiB" \
        "bare window $(median startup bare_rss_mib) MiB" "$r" "<= 1.5" "$(met "$r" '<=' 1.5)"
      row "startup, for reference: window with text" "-" \
        "$(median startup text_ms) ms, $(median startup text_rss_mib) MiB" "-" "-" "-" ;;
  esac
done
