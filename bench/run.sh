#!/usr/bin/env bash
# Runs the benchmarks and prints their tables (Markdown). Every figure is a
# ratio of two measurements taken side by side in one run, alternating, so
# that the machine's drift cancels out; each measurement is the median of
# --runs runs, every run starting from a fresh copy of the same store.
#
#   bench/run.sh [--quick] [--runs N] [--goals "1 2 3 4 5 6 7"] [--keep]
#                [--copy ARTICLES] [--walk GROUPS] [--marks "SMALL LARGE"]
#                [--catalogue "SMALL LARGE"] [--chooser "SMALL LARGE"]
#                [--memory "SMALL LARGE"] [--nntp ARTICLES] [--app-folder DIR]
#
#   1 copy:      trovale / bare client, copying ARTICLES articles of 4 KB
#                from 50 source groups into 2 targets (default 20000)
#   2 walk:      trovale / bare client over GROUPS groups, 20 targets with
#                10 patterns each, nothing new (default 100000)
#   3 marks:     cost per pair at LARGE / at SMALL pairs, one new article
#                each, with marks in place and on a first run (2000 20000)
#   4 catalogue: BaueKataloge, time(LARGE) / time(SMALL) (10000 100000)
#   5 chooser:   chooser filled and shown, time(LARGE) / time(SMALL)
#   6 memory:    peak RSS copying LARGE minus SMALL articles of 100 KB
#                (200 20000; needs about 4.5 GB of disk)
#   7 nntp:      trovale with tessaro-nntp / bare NNTP client on a private
#                INN, copying ARTICLES articles of 4 KB from 50 source
#                groups into 2 targets (default 5000)
#
# The bare client (bench_bare) replays the calls that the stand-in recorded
# during an untimed trovale run; a second recorded run of the bare client
# shows that both made the same calls. The stand-in runs without syncing
# to disk (TESSARO_STANDIN_NO_SYNC), so that the disk does not hide the
# clients' own costs.
#
# Builds into build-bench/ (RelWithDebInfo); works in build-bench/bench-work,
# removed at the end unless --keep. Runs on a private session bus.
# --app-folder DIR runs trovale from DIR/trovale-bench-app with its INI
# file beside it, the store staying in the work folder: with DIR on a
# memory file system (/dev/shm) the runs show what waiting for the disk
# costs trovale.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TROVALE_BENCH_BUILD:-$root/build-bench}

arguments=("$@")
runs=5 goals="1 2 3 4 5 6 7" keep=0 nntp=5000 app_folder=
copy=20000 walk=100000 marks="2000 20000" catalogue="10000 100000" chooser="10000 100000"
memory="200 20000"
while [ $# -gt 0 ]; do
  case $1 in
    --quick) runs=1 copy=2000 walk=10000 marks="200 2000" catalogue="1000 10000"
             chooser="1000 10000" memory="20 200" nntp=1000 ;;
    --runs) runs=$2; shift ;;
    --goals) goals=$2; shift ;;
    --keep) keep=1 ;;
    --app-folder) app_folder=$2; shift ;;
    --copy) copy=$2; shift ;;
    --walk) walk=$2; shift ;;
    --marks) marks=$2; shift ;;
    --catalogue) catalogue=$2; shift ;;
    --chooser) chooser=$2; shift ;;
    --memory) memory=$2; shift ;;
    --nntp) nntp=$2; shift ;;
    *) echo "Unbekannte Option: $1" >&2; exit 2 ;;
  esac
  shift
done

if [ -z "${TROVALE_BENCH_PRIVATE_BUS:-}" ]; then
  "$root/scripts/install-packages.sh" g++ cmake ninja-build qt6-base-dev libbenchmark-dev time \
    dbus-daemon dbus-bin
  [ -f "$build/build.ninja" ] ||
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVALE_BENCH=ON >/dev/null
  [[ " $goals " != *" 7 "* ]] || "$root/scripts/install-inn.sh"
  ninja -C "$build" -j2 trovale tessaro-standin bench_makestore bench_bare bench_catalogues bench_status \
    bench_chooser tessaro-nntp bench_inn bench_bare_nntp >/dev/null
  exec env TROVALE_BENCH_PRIVATE_BUS=1 dbus-run-session -- "$0" ${arguments[@]+"${arguments[@]}"}
fi

work=$build/bench-work
app=$work/run/app
[ -z "$app_folder" ] || app=$app_folder/trovale-bench-app
bin=$work/bin
server=
cleanup() {
  [ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; }
  [ -z "${INN_PID:-}" ] || stop_inn
  [ "$keep" = 1 ] || rm -rf "$work"
  [ -z "$app_folder" ] || rm -rf "$app"
}
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work/bin" "$work/xdg"
chmod 700 "$work/xdg"
export XDG_RUNTIME_DIR=$work/xdg
# A snapshot, so that a build during the run changes nothing measured.
for program in trovale tessaro-standin bench_makestore bench_bare bench_catalogues bench_chooser tessaro-nntp \
               bench_inn bench_bare_nntp; do
  cp "$build/bin/$program" "$bin/"
done

# ------------------------------------------------------------------ helpers

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a/b}'; }
met() { awk -v r="$1" -v g="$2" 'BEGIN {print (r <= g) ? "ja" : "nein"}'; }

# template NAME: makes $work/NAME/store from a plan on stdin and puts the
# INI text of $2 beside it.
template() {
  mkdir -p "$work/$1"
  "$bin/bench_makestore" "$work/$1/store"
  printf '%s' "$2" > "$work/$1/trovale.ini"
}

start_server() { # store [record file]
  env TESSARO_STANDIN_NO_SYNC=1 ${2:+TESSARO_STANDIN_RECORD=$2} \
    "$bin/tessaro-standin" --store "$1" serve & server=$!
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.NameHasOwner string:Tessaro.App 2>/dev/null | grep -q true && return
    sleep 0.05
  done
  echo "Der Stand-in meldet sich nicht" >&2; exit 1
}

stop_server() { kill "$server"; wait "$server" 2>/dev/null || true; server=; }

# fresh NAME: a copy of the template to run on. The stand-in replaces every
# file it changes by a rename, so hard links keep the template unchanged;
# the INI file is written in place and is copied. A run that imports
# nothing (the template holds a file "unchanged") uses the store itself.
fresh() {
  rm -rf "$work/run" "$app"
  mkdir -p "$work/run" "$app"
  if [ -e "$work/$1/unchanged" ]; then
    ln -s "$work/$1/store" "$work/run/store"
  else
    cp -al "$work/$1/store" "$work/run/store"
  fi
  cp "$bin/trovale" "$app/trovale"
  cp "$work/$1/trovale.ini" "$app/trovale.ini"
  # The copy's and the last run's file system work is done before the
  # timing starts, not during trovale's syncs of its INI file.
  sync
}

# timed COMMAND...: runs it, prints "seconds peak-RSS-KB".
timed() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null
  cat "$work/time"
}

trovale_run() { # template [record file]
  fresh "$1"
  start_server "$work/run/store" "${2:-}"
  timed env QT_QPA_PLATFORM=offscreen "$app/trovale"
  stop_server
  check_copied "$a" "$b"
}

bare_run() { # template calls [record file]
  fresh "$1"
  start_server "$work/run/store" "${3:-}"
  timed "$bin/bench_bare" "$2"
  stop_server
}

# record NAME: the calls of one trovale run, and proof that the bare client
# replays them exactly.
record() {
  trovale_run "$1" "$work/$1/calls" >/dev/null
  bare_run "$1" "$work/$1/calls" "$work/$1/calls-bare" >/dev/null
  if ! cmp -s "$work/$1/calls" "$work/$1/calls-bare"; then
    echo "Der bare Client hat andere Aufrufe gemacht als trovale ($1)" >&2; exit 1
  fi
}

table_head() {
  printf '\n### %s\n\n' "$1"
  printf '| %s |\n' "$2"
  printf '|%s|\n' "$(echo "$2" | sed 's/[^|]*/---/g')"
}

# ------------------------------------------------------------------ goals

# trovale against the bare client on one template; prints a table row.
versus() { # name description goal
  record "$1"
  local calls t=() b=()
  calls=$(wc -l < "$work/$1/calls")
  if [ -e "$work/$1/unchanged" ] && grep -q '^NewsImport' "$work/$1/calls"; then
    echo "Der Lauf über $1 importiert doch Artikel" >&2; exit 1
  fi
  for _ in $(seq "$runs"); do
    t+=("$(trovale_run "$1" | cut -d' ' -f1)")
    b+=("$(bare_run "$1" "$work/$1/calls" | cut -d' ' -f1)")
  done
  local mt mb r i pairs=()
  mt=$(printf '%s\n' "${t[@]}" | median)
  mb=$(printf '%s\n' "${b[@]}" | median)
  r=$(ratio "$mt" "$mb")
  # Each trovale run beside the bare run after it, the drift between the
  # pairs left out.
  for i in "${!t[@]}"; do pairs+=("$(ratio "${t[$i]}" "${b[$i]}")"); done
  printf '| %s | %s | %s s | %s s | %s | %s | ≤ %s | %s |\n' "$2" "$calls" "$mt" "$mb" "$r" \
    "$(printf '%s\n' "${pairs[@]}" | median)" "$3" "$(met "$r" "$3")"
}

goal_copy() {
  local per=$((copy / 100)) ini plan
  ini=$'[Settings]\nbench.ziel.a=bench.quelle.*\nbench.ziel.b=bench.quelle.*\n'
  plan=$(for g in $(seq -w 1 50); do printf 'bench.quelle.%s\t%s\t4096\n' "$g" "$per"; done
         printf 'bench.ziel.a\t0\t0\nbench.ziel.b\t0\t0\n')
  template copy "$ini" <<< "$plan"
  table_head "1 Programmaufwand beim Kopieren (Median von $runs Läufen)" \
    "Messung | Busaufrufe | trovale | bare | Verhältnis | Median der Laufpaare | Ziel | erfüllt"
  versus copy "$((per * 100)) Artikel à 4 KB, 50 Quellgruppen, 2 Ziele" 1.10
}

# Groups h<a>.t<b>.g<i>: 100 top hierarchies of 50 each, 5100 prefixes.
# Target k takes 9 hierarchies h<k>.t<0..8>.* and leaves one group out;
# the groups it takes hold one article, already copied.
goal_walk() {
  local ini plan
  plan=$(awk -v n="$walk" 'BEGIN {
    for (i = 0; i < n; i++) {
      a = i % 100; b = int(i / 100) % 50
      printf "h%d.t%d.g%d\t%d\t1024\n", a, b, i, (a < 20 && b < 9) ? 1 : 0 } }')
  ini=$(awk -v n="$walk" 'BEGIN {
    print "[Settings]"
    for (k = 0; k < 20; k++) {
      line = sprintf("ziel.%02d=", k)
      for (j = 0; j < 9; j++) line = line sprintf("h%d.t%d.*,", k, j)
      print line sprintf(";h%d.t0.g%d", k, k) }
    print "[Groups]"
    for (i = 0; i < n; i++) {
      a = i % 100; b = int(i / 100) % 50
      if (a < 20 && b < 9 && i != a) printf "ziel.%02d/h%d.t%d.g%d=1\n", a, a, b, i } }')
  template walk "$ini"$'\n' <<< "$plan"
  touch "$work/walk/unchanged"
  table_head "2 Gang über einen großen Server (Median von $runs Läufen)" \
    "Messung | Busaufrufe | trovale | bare | Verhältnis | Median der Laufpaare | Ziel | erfüllt"
  versus walk "$walk Gruppen, 20 Ziele à 10 Muster, nichts Neues" 1.10
}

# n source groups m.q<i/100>.g<i> into one target. "steady": two articles
# each, the first one copied; "first": one article each, no marks yet.
marks_template() { # name n steady|first
  local ini
  ini=$(awk -v n="$2" -v mode="$3" 'BEGIN {
    print "[Settings]"; print "ziel.marken=m.*"
    if (mode == "steady") { print "[Groups]"
      for (i = 0; i < n; i++) printf "ziel.marken/m.q%d.g%d=1\n", int(i / 100), i } }')
  awk -v n="$2" -v a="$([ "$3" = steady ] && echo 2 || echo 1)" \
    'BEGIN { for (i = 0; i < n; i++) printf "m.q%d.g%d\t%d\t2048\n", int(i / 100), i, a
             printf "ziel.marken\t0\t0\n" }' | template "$1" "$ini"$'\n'
}

goal_marks() {
  local small=${marks% *} large=${marks#* } mode
  table_head "3 Kopiermarken (Median von $runs Läufen, je Paar ein neuer Artikel)" \
    "Lesart | Paare | Zeit | je Paar | Verhältnis je Paar | Ziel | erfüllt"
  for mode in steady first; do
    marks_template "marks-$mode-$small" "$small" "$mode"
    marks_template "marks-$mode-$large" "$large" "$mode"
    local s=() l=()
    for _ in $(seq "$runs"); do
      s+=("$(trovale_run "marks-$mode-$small" | cut -d' ' -f1)")
      l+=("$(trovale_run "marks-$mode-$large" | cut -d' ' -f1)")
    done
    local ms ml ps pl r label
    ms=$(printf '%s\n' "${s[@]}" | median)
    ml=$(printf '%s\n' "${l[@]}" | median)
    ps=$(awk -v t="$ms" -v n="$small" 'BEGIN {printf "%.0f", t * 1e6 / n}')
    pl=$(awk -v t="$ml" -v n="$large" 'BEGIN {printf "%.0f", t * 1e6 / n}')
    r=$(ratio "$pl" "$ps")
    label=$([ "$mode" = steady ] && echo "(a) Marken vorhanden" || echo "(b) erster Lauf, keine Marken")
    printf '| %s | %s | %s s | %s µs | | | |\n' "$label" "$small" "$ms" "$ps"
    printf '| %s | %s | %s s | %s µs | %s | ≤ 1.5 | %s |\n' "$label" "$large" "$ml" "$pl" "$r" "$(met "$r" 1.5)"
    rm -rf "$work/marks-$mode-$small" "$work/marks-$mode-$large"
  done
}

# The median in ms of one size from Google Benchmark's CSV: the "_median"
# row, or the only row when there was one repetition.
median_ms() {
  awk -F, -v size="$1" '{ name = $1; gsub(/"/, "", name); sub(/^[^\/]*\//, "", name) }
    name == size "_median" || name == size { t = $3
      if ($5 == "ns") t /= 1e6; else if ($5 == "us") t /= 1e3; else if ($5 == "s") t *= 1e3 }
    END { print t }'
}

# An in-process Google Benchmark over two sizes, interleaved; prints a row.
scaling() { # program sizes description goal [extra arguments]
  local small=${2% *} large=${2#* } out
  out=$("$bin/$1" --sizes "$small,$large" --benchmark_repetitions="$runs" \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
        --benchmark_format=csv 2>/dev/null)
  local ts tl r
  ts=$(echo "$out" | median_ms "$small")
  tl=$(echo "$out" | median_ms "$large")
  r=$(ratio "$tl" "$ts")
  printf '| %s | %s | %.2f ms | %s | %.2f ms | %s | ≤ %s | %s |\n' \
    "$3" "$small" "$ts" "$large" "$tl" "$r" "$4" "$(met "$r" "$4")"
}

goal_catalogue() {
  table_head "4 Kataloge (Median von $runs Wiederholungen)" \
    "Messung | Gruppen | Zeit | Gruppen | Zeit | Verhältnis | Ziel | erfüllt"
  scaling bench_catalogues "$catalogue" "BaueKataloge" 12
}

goal_chooser() {
  table_head "5 Gruppenauswahl (offscreen, Median von $runs Wiederholungen)" \
    "Messung | Namen | Zeit | Namen | Zeit | Verhältnis | Ziel | erfüllt"
  QT_QPA_PLATFORM=offscreen scaling bench_chooser "$chooser" "füllen und zeigen" 12
}

goal_memory() {
  local small=${memory% *} large=${memory#* } n
  for n in "$small" "$large"; do
    template "memory-$n" $'[Settings]\nmem.ziel=mem.quelle\n' \
      <<< "$(printf 'mem.quelle\t%s\t102400\nmem.ziel\t0\t0\n' "$n")"
  done
  local s=() l=()
  for _ in $(seq "$runs"); do
    s+=("$(trovale_run "memory-$small" | cut -d' ' -f2)")
    l+=("$(trovale_run "memory-$large" | cut -d' ' -f2)")
  done
  rm -rf "$work/run" "$work/memory-$small" "$work/memory-$large"
  local ms ml d
  ms=$(printf '%s\n' "${s[@]}" | median)
  ml=$(printf '%s\n' "${l[@]}" | median)
  d=$((${ml%.*} - ${ms%.*}))
  table_head "6 Speicher (höchster Bedarf, Median von $runs Läufen)" \
    "Artikel à 100 KB | max. RSS | Artikel à 100 KB | max. RSS | Unterschied | Ziel | erfüllt"
  printf '| %s | %s KB | %s | %s KB | %s KB | ≤ 1024 KB | %s |\n' \
    "$small" "$ms" "$large" "$ml" "$d" "$([ "$d" -le 1024 ] && echo ja || echo nein)"
}

# ------------------------------------------------------------------ goal 7

# A private INN (bench_inn) filled once; each run copies into targets of
# its own, created empty just before it, so every run starts from the same
# sources and empty targets.
inn_command() { # prints what follows "ok"
  echo "$*" >&"$inn_out"
  local answer; read -r answer <&"$inn_in"
  [ "${answer%% *}" = ok ] || { echo "bench_inn: $answer" >&2; exit 1; }
  echo "${answer#ok}"
}

# At the end of its input bench_inn shuts INN down and removes its folder.
stop_inn() {
  local fd=${INN[1]:-}
  exec {inn_out}>&-
  [ -z "$fd" ] || exec {fd}>&-
  wait "$INN_PID" 2>/dev/null || true
  INN_PID=
}

# Both clients must have stored every article in both targets.
check_copied() { # target... ; expected count in $expected
  local t n
  for t in "$@"; do
    n=$(inn_command count "$t")
    [ "$n" -eq "$expected" ] || { echo "$t hält $n statt $expected Artikel" >&2; exit 1; }
  done
}

start_bridge() {
  printf 'host = 127.0.0.1\nport = %s\n' "$inn_port" > "$work/bridge.conf"
  "$bin/tessaro-nntp" --config "$work/bridge.conf" serve & server=$!
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.NameHasOwner string:Tessaro.App 2>/dev/null | grep -q true && return
    sleep 0.05
  done
  echo "tessaro-nntp meldet sich nicht" >&2; exit 1
}

nntp_trovale_run() { # run number
  local a=bench.ziel.a.t$1 b=bench.ziel.b.t$1
  inn_command groups "$a" "$b" >/dev/null
  rm -rf "$work/run"; mkdir -p "$work/run/app"
  cp "$bin/trovale" "$work/run/app/trovale"
  printf '[Settings]\n%s=bench.quelle.*\n%s=bench.quelle.*\n' "$a" "$b" > "$work/run/app/trovale.ini"
  start_bridge
  sync
  timed env QT_QPA_PLATFORM=offscreen "$work/run/app/trovale"
  stop_server
  check_copied "$a" "$b"
}

nntp_bare_run() { # run number [q: acknowledge at once, TCP_QUICKACK]
  local a=bench.ziel.a.b${2:-}$1 b=bench.ziel.b.b${2:-}$1 g t
  inn_command groups "$a" "$b" >/dev/null
  for t in "$a" "$b"; do
    for g in $(seq -w 1 50); do printf '%s\tbench.quelle.%s\n' "$t" "$g"; done
  done > "$work/pairs"
  sync
  timed env ${2:+BENCH_QUICKACK=1} "$bin/bench_bare_nntp" 127.0.0.1 "$inn_port" "$work/pairs"
  check_copied "$a" "$b"
}

goal_nntp() {
  local per=$((nntp / 100)) t=() b=() q=() i
  expected=$((per * 50))
  for g in $(seq -w 1 50); do printf 'bench.quelle.%s\t%s\t4096\n' "$g" "$per"; done > "$work/nntp-plan"
  coproc INN { "$bin/bench_inn" "$work/nntp-plan"; }
  INN_PID=$!
  # The coprocess's own descriptors do not reach the subshells of $(...).
  exec {inn_in}<&"${INN[0]}" {inn_out}>&"${INN[1]}"
  read -r inn_port _ <&"$inn_in" || { echo "bench_inn startet nicht" >&2; exit 1; }
  table_head "7 NNTP-Brücke auf INN (Median von $runs Läufen)" \
    "Messung | Artikel kopiert | trovale + Brücke | bare | Verhältnis | Median der Laufpaare | Ziel | erfüllt"
  # One untimed run each first: INN's caches and the programs' pages warm.
  nntp_trovale_run 0 >/dev/null
  nntp_bare_run 0 >/dev/null
  for i in $(seq "$runs"); do
    t+=("$(nntp_trovale_run "$i" | cut -d' ' -f1)")
    b+=("$(nntp_bare_run "$i" | cut -d' ' -f1)")
    q+=("$(nntp_bare_run "$i" q | cut -d' ' -f1)")
  done
  stop_inn
  local mt mb r pairs=()
  mt=$(printf '%s\n' "${t[@]}" | median)
  mb=$(printf '%s\n' "${b[@]}" | median)
  r=$(ratio "$mt" "$mb")
  for i in "${!t[@]}"; do pairs+=("$(ratio "${t[$i]}" "${b[$i]}")"); done
  printf '| %s | %s | %s s | %s s | %s | %s | ≤ 1.25 | %s |\n' \
    "$((per * 50)) Artikel à 4 KB, 50 Quellgruppen, 2 Ziele" "$((per * 100))" "$mt" "$mb" "$r" \
    "$(printf '%s\n' "${pairs[@]}" | median)" "$(met "$r" 1.25)"
  # The same bare client acknowledging every answer at once: what waiting
  # for delayed acknowledgements costs both clients.
  local mq pq=()
  mq=$(printf '%s\n' "${q[@]}" | median)
  r=$(ratio "$mt" "$mq")
  for i in "${!t[@]}"; do pq+=("$(ratio "${t[$i]}" "${q[$i]}")"); done
  printf '| %s | %s | %s s | %s s | %s | %s | ≤ 1.25 | %s |\n' \
    "dasselbe, bare mit TCP_QUICKACK" "$((per * 100))" "$mt" "$mq" "$r" \
    "$(printf '%s\n' "${pq[@]}" | median)" "$(met "$r" 1.25)"
}

echo "Benchmarks ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) Kerne, Build RelWithDebInfo)"
for g in $goals; do
  case $g in
    1) goal_copy ;;
    2) goal_walk ;;
    3) goal_marks ;;
    4) goal_catalogue ;;
    5) goal_chooser ;;
    6) goal_memory ;;
    7) goal_nntp ;;
    *) echo "Unbekanntes Ziel: $g" >&2; exit 2 ;;
  esac
  rm -rf "$work/run"
done
