#!/usr/bin/env bash
# Whole-process timing of tarvoq: from its start to its first output line, on
# a 16384-user sample base, beside the stock sqlite3 shell printing one line
# (a process that loads SQLite and answers: the natural limit), and a bare
# process start for scale. Medians of the runs, in milliseconds, with the
# ratio to the shell.
set -uo pipefail
build=$(cd "${1:-build-bench}" && pwd) || exit 0
runs=${TARVOQ_BENCH_RUNS:-21}
tarvoq="$build/query/tarvoq/tarvoq"
gen="$build/tools/samplebase/mkuserbase"
for p in "$tarvoq" "$gen"; do
  [ -x "$p" ] || { echo "tarvoq.sh: $p is not built; skipped"; exit 0; }
done
command -v sqlite3 >/dev/null || { echo "tarvoq.sh: sqlite3 is missing; skipped"; exit 0; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$gen" "$work" 16384 >/dev/null || { echo "tarvoq.sh: mkuserbase failed; skipped"; exit 0; }
cd "$work" || exit 0

# Microseconds from the start of the command to its first line of output.
first_line() {  # first_line CMD...
  local start end line
  start=${EPOCHREALTIME/./}
  {
    IFS= read -r line
    end=${EPOCHREALTIME/./}
    cat >/dev/null
  } < <("$@" 2>/dev/null)
  [ -n "$line" ] || echo "tarvoq.sh: no output from $*" >&2
  echo $((end - start))
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A times
cases=(
  "count:SELECT count(*) FROM users WHERE calls > 10"
  "first:SELECT record, name FROM users LIMIT 1"
  "csv:SELECT * FROM users"
)
for ((i = 0; i < runs; i++)); do
  times[shell]+="$(first_line sqlite3 :memory: 'SELECT 1') "
  times[echo]+="$(first_line /bin/echo x) "
  for c in "${cases[@]}"; do
    key=${c%%:*}
    format=table
    [ "$key" = csv ] && format=csv
    times[$key]+="$(first_line "$tarvoq" -U "$work" --format "$format" "${c#*:}") "
  done
done

shell=$(echo "${times[shell]}" | median)
echo "tarvoq, start to first output line, 16384 users; medians of $runs runs"
printf '%-52s %9s %7s\n' "run" "ms" "ratio"
printf '%-52s %9.2f %7s\n' "sqlite3 :memory: 'SELECT 1' (the limit)" "$(awk -v t="$shell" 'BEGIN { print t / 1000 }')" "1.00"
printf '%-52s %9.2f %7.2f\n' "/bin/echo (a bare process start)" \
  "$(echo "${times[echo]}" | median | awk '{ print $1 / 1000 }')" \
  "$(echo "${times[echo]}" | median | awk -v s="$shell" '{ print $1 / s }')"
for c in "${cases[@]}"; do
  key=${c%%:*}
  t=$(echo "${times[$key]}" | median)
  label="${c#*:}"
  [ "$key" = csv ] && label="--format csv $label"
  printf '%-52s %9.2f %7.2f\n' "$label" "$(awk -v t="$t" 'BEGIN { print t / 1000 }')" \
    "$(awk -v t="$t" -v s="$shell" 'BEGIN { print t / s }')"
done
echo "(target: under 10 ms to the first line)"

