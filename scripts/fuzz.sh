#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang into build-fuzz/,
# runs each of them for a bounded time from its seeds (with the target's
# dictionary of tokens where it has one), and reports what it found. First
# replays the kept findings (tests/fuzz/<target>/regressions/).
#
#   scripts/fuzz.sh [seconds-per-target] [target...]
#
# The growing corpora stay in build-fuzz/corpus/<target>/; new findings land
# in build-fuzz/findings/<target>/. Exit code 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(ini_file ini_number article_copy gruppe_passt catalogues)

scripts/install-packages.sh clang libclang-rt-14-dev g++ cmake ninja-build qt6-base-dev

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTROVALE_FUZZ=ON -DTROVALE_TESTS=OFF >/dev/null
cmake --build build-fuzz --parallel 2 --target "${targets[@]/#/fuzz_}"

found=0
for target in "${targets[@]}"; do
  binary=build-fuzz/bin/fuzz_$target
  corpus=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  regressions=tests/fuzz/$target/regressions
  mkdir -p "$corpus" "$findings"
  log=build-fuzz/fuzz-$target.log

  if [ -d "$regressions" ] && ! "$binary" -runs=0 "$regressions"/* >"$log" 2>&1; then
    echo "$target: eine gespeicherte Eingabe schlägt wieder fehl (siehe $log)"
    found=1
    continue
  fi

  dictionary=()
  [ -f "tests/fuzz/$target/dictionary" ] && dictionary=(-dict="tests/fuzz/$target/dictionary")
  # Seeds made at configure time of the articles the tests share.
  seeds=("tests/fuzz/$target/seeds")
  [ -d "build-fuzz/tests/fuzz/$target/shared-seeds" ] && seeds+=("build-fuzz/tests/fuzz/$target/shared-seeds")

  # One fuzzing process; it stops at the first finding or after the time.
  if "$binary" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=4096 \
       "${dictionary[@]}" -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    result=ok
  else
    result="FUND in $findings/"
    found=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-14s %s  Läufe: %s  (%s/s)  Abdeckung: %s Kanten  Korpus: %s Eingaben\n' \
    "$target" "$result" "${runs:-?}" "${per_second:-?}" "${coverage:-?}" "$(find "$corpus" -mindepth 1 -maxdepth 1 ! -name '.*' -printf . | wc -c)"
done
exit $found
