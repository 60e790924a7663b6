#!/usr/bin/env bash
# Whole-process timing of the command-line tools. Each run is paired with a cp
# of the bytes that run reads and writes (the files it reads as they were
# before it, the files it writes, and the user records it rewrites), timed
# right after it; the median of the pairs is printed with the ratio to the
# copy. The same runs on a 1024-user base show how the cost grows with the base.
# Dunrel's import is also timed giving every user of a base without
# descriptions a new 120-character text: beside its copy, against its run on
# 1024 users, and against the import that rewrites the texts a base has.
# The same runs on a version 3 base of 16384 users (the sample widened to
# 460-byte records, with its name index) show what the longer records cost.
set -uo pipefail
build=${1:-build-bench}
runs=${TOOLS_BENCH_RUNS:-15}
tools="$build/tools"
gen="$tools/samplebase/mkuserbase"
convert="$build/bench/v3_convert"
for p in "$gen" "$convert" "$tools/kolvin/kolvinp" "$tools/dunrel/dunrelp" "$tools/pemsa/pemsap"; do
  if [ ! -x "$p" ]; then
    echo "tools.sh: $p is not built; skipped"
    exit 0
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s%N; }
record_length=240

# The last user without a description: Pemsa's addition has to search
# USER.EXT for a free record and, finding none, add at the end.
undescribed_record() {  # undescribed_record USER.BBS
  od -An -v -t d4 -j 236 -w"$record_length" "$1" | awk '$1 == 0 { r = NR - 1 } END { print r }'
}

# Times one command in microseconds into the variable named first.
timed() {  # timed VAR CMD...
  local var=$1 start end
  shift
  start=$(now)
  "$@" >/dev/null 2>&1 || echo "tools.sh: $* ended with code $?" >&2
  end=$(now)
  printf -v "$var" '%d' $(((end - start) / 1000))
}

# The user records a run rewrote in place, as a file of that many records.
changed_records() {  # changed_records BEFORE AFTER OUT
  local n
  n=$(cmp -l "$1" "$2" 2>/dev/null |
    awk -v l="$record_length" '{ r[int(($1 - 1) / l)] = 1 } END { print length(r) }')
  head -c $((n * record_length)) /dev/zero >"$3"
}

declare -A times copies ratios bytes
keep() {  # keep KEY TOOL_US CP_US CP_BYTES
  times[$1]+="$2 "
  copies[$1]+="$3 "
  ratios[$1]+="$(awk -v t="$2" -v c="$3" 'BEGIN { printf "%.4f", t / c }') "
  bytes[$1]=$4
}

# One step: snapshot the base (untimed), time the tool, then time the cp of
# what it read (from the snapshot) and what it wrote.
# step KEY "READ FILES" "WRITTEN FILES" CMD...
step() {
  local key=$1 reads=$2 writes=$3 t c f list=()
  shift 3
  rm -rf "$s" "$cdir" && cp -r "$b" "$s" && mkdir "$cdir"
  # The copies just made reach the disk first: the tool's own flush of a
  # file it replaces should not wait for them.
  sync "$b" "$b"/* "$s" "$s"/* 2>/dev/null
  timed t "$@"
  changed_records "$s/USER.BBS" "$b/USER.BBS" "$s/RECORDS.OUT"
  # The files read are copied under their own names from the snapshot.
  for f in $reads; do mv "$s/$f" "$s/$f.IN" && list+=("$s/$f.IN"); done
  for f in $writes; do list+=("$b/$f"); done
  list+=("$s/RECORDS.OUT")
  timed c cp "${list[@]}" "$cdir/"
  keep "$key" "$t" "$c" "$(cat "${list[@]}" | wc -c)"
}

run_size() {  # run_size USERS [v3]
  local n=$1 version=${2:-} sample="$work/sample$1${2:-}" pemsa_record i
  record_length=240
  "$gen" "$sample" "$n" >/dev/null || { echo "tools.sh: mkuserbase failed; skipped"; exit 0; }
  if [ "$version" = v3 ]; then
    "$convert" "$sample" || { echo "tools.sh: v3_convert failed; skipped"; exit 0; }
    record_length=460
    n="v3 $n"
  fi
  pemsa_record=$(undescribed_record "$sample/USER.BBS")
  # The records Pemsa reads (the first, for the record length, and its
  # user's) and the one it writes: three records' worth.
  head -c $((3 * record_length)) /dev/zero >"$sample/PEMSA.REC"
  b="$work/base" s="$work/before" cdir="$work/copy"
  undescribed_base "$sample" "$work/undescribed$1${2:-}"
  for ((i = 0; i < runs; i++)); do
    rm -rf "$b" && cp -r "$sample" "$b"
    step "$n kolvin" "USER.BBS" "KOLVIN.TXT" \
      "$tools/kolvin/kolvinp" "-U$b" "-R$b/KOLVIN.TXT"
    step "$n export" "USER.BBS USER.EXT" "EXPORT.TXT USER.EXT" \
      "$tools/dunrel/dunrelp" "-U$b" -E "-F$b/EXPORT.TXT"
    step "$n import" "EXPORT.TXT USER.BBS USER.EXT" "USER.EXT" \
      "$tools/dunrel/dunrelp" "-U$b" -I "-F$b/EXPORT.TXT"
    step "$n rebuild" "USER.BBS USER.EXT" "USER.EXT" \
      "$tools/dunrel/dunrelp" "-U$b"
    step "$n pemsa" "USER.EXT LASTUSER.BBS PEMSA.REC" "" \
      "$tools/pemsa/pemsap" "-U$b" "-R$pemsa_record"
    rm -rf "$b" && cp -r "$work/undescribed$1${2:-}" "$b"
    step "$n new" "NEW.TXT USER.BBS USER.EXT" "USER.EXT" \
      "$tools/dunrel/dunrelp" "-U$b" -I "-F$b/NEW.TXT"
  done
}

# The sample without descriptions (an import of blank texts, then the
# rebuild) and a report that gives each user a new 120-character text.
undescribed_base() {  # undescribed_base SAMPLE OUT
  local sample=$1 out=$2
  rm -rf "$out" && cp -r "$sample" "$out"
  "$tools/dunrel/dunrelp" "-U$out" -E "-F$out/ALL.TXT" >/dev/null
  awk '/^[0-9]/ { print substr($0, 1, 41) }' "$out/ALL.TXT" >"$out/BLANK.TXT"
  "$tools/dunrel/dunrelp" "-U$out" -I "-F$out/BLANK.TXT" >/dev/null
  awk '/^[0-9]/ {
    t = "New text for user " substr($0, 1, 5) ":"
    while (length(t) < 120) t = t " words"
    print substr($0, 1, 41) " " substr(t, 1, 120) }' "$out/ALL.TXT" >"$out/NEW.TXT"
  rm -f "$out/ALL.TXT" "$out/BLANK.TXT"
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

run_size 16384
run_size 1024
run_size 16384 v3

# The table of one base: each run's median time, its copy's, the bytes
# copied, the median ratio, and its time against the same run on another base.
# table TITLE KEY_PREFIX OTHER_PREFIX OTHER_HEAD OTHER_FORMAT
table() {
  local prefix=$2 other=$3 name key label mine theirs
  printf '%-34s %9s %9s %9s %6s %11s\n' "$1" "tool us" "cp us" "cp bytes" "ratio" "$4"
  for name in "kolvin:kolvin fixed form" "export:dunrel -E (export, rebuild)" \
    "import:dunrel -I (import, rebuild)" "rebuild:dunrel plain rebuild" \
    "new:dunrel -I, every user a new text" "pemsa:pemsa, user without description"; do
    key=${name%%:*}
    label=${name#*:}
    mine=$(echo "${times[$prefix $key]}" | median)
    theirs=$(echo "${times[$other $key]}" | median)
    printf "%-34s %9d %9d %9d %6.2f $5\n" "$label" "$mine" \
      "$(echo "${copies[$prefix $key]}" | median)" "${bytes[$prefix $key]}" \
      "$(echo "${ratios[$prefix $key]}" | median)" "$(awk -v a="$mine" -v b="$theirs" 'BEGIN { print a / b }')"
  done
}

echo "tool runs beside a cp of the bytes each reads and writes; medians of $runs pairs"
table "run (16384 users)" 16384 1024 "vs 1024" "%10.1fx"
new=$(echo "${times[16384 new]}" | median)
rewrite=$(echo "${times[16384 import]}" | median)
printf '%s %.2f\n' "dunrel -I: 16384 new texts against the import rewriting 16384 texts:" \
  "$(awk -v a="$new" -v b="$rewrite" 'BEGIN { print a / b }')"
printf '%s %.1fx\n' "dunrel -I, every user a new text: 16x the users takes" \
  "$(awk -v a="$new" -v b="$(echo "${times[1024 new]}" | median)" 'BEGIN { print a / b }')"

echo "the same runs on a version 3 base (460-byte records, USER.IDX beside them)"
table "run (16384 users, version 3)" "v3 16384" 16384 "vs v2" "%10.2fx"
