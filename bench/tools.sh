#!/usr/bin/env bash
# Whole-process timing of the three command-line tools over a 16384-user
# sample base, each beside a cp of the files it reads and writes, measured in
# the same run; prints the best of several runs and the ratio to the copy.
set -uo pipefail
build=${1:-build-bench}
runs=${TOOLS_BENCH_RUNS:-7}
tools="$build/tools"
gen="$tools/samplebase/mkuserbase"
for p in "$gen" "$tools/kolvin/kolvinp" "$tools/dunrel/dunrelp" "$tools/pemsa/pemsap"; do
  if [ ! -x "$p" ]; then
    echo "tools.sh: $p is not built; skipped"
    exit 0
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$gen" "$work/sample" 16384 >/dev/null || { echo "tools.sh: mkuserbase failed; skipped"; exit 0; }
# The board's copy of the caller on line: the last user's record.
tail -c 240 "$work/sample/USER.BBS" > "$work/sample/LASTUSER.BBS"
now() { date +%s%N; }

# Runs the tools in the order on one fresh copy of the base, and the
# copies beside them, $runs times; the best time of each step is kept.
declare -A best
keep() {  # keep NAME MICROSECONDS
  if [ -z "${best[$1]:-}" ] || [ "$2" -lt "${best[$1]}" ]; then best[$1]=$2; fi
}
timed() {  # timed NAME CMD...
  local name=$1 start end
  shift
  start=$(now)
  "$@" >/dev/null 2>&1 || echo "tools.sh: $name ended with code $?" >&2
  end=$(now)
  keep "$name" $(((end - start) / 1000))
}

b="$work/base"
c="$work/copy"
run_kolvin() { "$tools/kolvin/kolvinp" "-U$b" "-R$b/KOLVIN.TXT"; }
copy_kolvin() { cp "$b/USER.BBS" "$c/"; }
run_export() { "$tools/dunrel/dunrelp" "-U$b" -E "-F$b/EXPORT.TXT"; }
copy_dunrel() { cp "$b/USER.BBS" "$b/USER.EXT" "$c/"; }
# The export also writes its report: the copy writes one of the same size.
copy_export() { cp "$b/USER.BBS" "$b/USER.EXT" "$b/EXPORT.TXT" "$c/"; }
run_import() { "$tools/dunrel/dunrelp" "-U$b" -I "-F$b/EXPORT.TXT"; }
copy_import() { cp "$b/USER.BBS" "$b/USER.EXT" "$b/EXPORT.TXT" "$c/"; }
run_rebuild() { "$tools/dunrel/dunrelp" "-U$b"; }
run_pemsa() { "$tools/pemsa/pemsap" "-U$b" -R16383; }
copy_pemsa() { cp "$b/USER.BBS" "$b/USER.EXT" "$b/LASTUSER.BBS" "$c/"; }
for ((i = 0; i < runs; i++)); do
  rm -rf "$b" "$c" && cp -r "$work/sample" "$b" && mkdir "$c"
  timed kolvin run_kolvin; timed kolvin_cp copy_kolvin
  timed export run_export; timed export_cp copy_export
  timed import run_import; timed import_cp copy_import
  timed rebuild run_rebuild; timed rebuild_cp copy_dunrel
  timed pemsa run_pemsa; timed pemsa_cp copy_pemsa
done

report() {  # report LABEL NAME
  awk -v n="$1" -v t="${best[$2]}" -v c="${best[${2}_cp]}" \
    'BEGIN { printf "%-40s %8d us   cp %8d us   ratio %5.2f\n", n, t, c, t / c }'
}
echo "16384 users, best of $runs runs; each tool beside a cp of the files it reads and writes"
report "kolvin fixed form" kolvin
report "dunrel -E (export, rebuild)" export
report "dunrel -I of that report (import, rebuild)" import
report "dunrel plain rebuild" rebuild
report "pemsa on the last record" pemsa
