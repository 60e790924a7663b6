#!/usr/bin/env bash
# check_man_page.sh PAGE [PROGRAM]: the page renders with no warning from
# groff -ww, and, given its program, names every switch of the program's
# syntax text (the lines "<tab> -X..." that -? prints) as \-X.
set -uo pipefail
page=$1
program=${2:-}
fail=0

command -v groff >/dev/null || { echo "groff is missing: run scripts/deps"; exit 1; }
warnings=$(groff -ww -z -man "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "$page: groff warnings:"
  echo "$warnings"
  fail=1
fi
for section in NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" EXAMPLES; do
  grep -Eq "^\.SH \"?$section\"?$" "$page" || { echo "$page: no $section section"; fail=1; }
done

if [ -n "$program" ]; then
  grep -q '^\.SH "WHILE THE BOARD IS RUNNING"$' "$page" ||
    { echo "$page: does not say what happens while the board is running"; fail=1; }
  switches=$("$program" -? </dev/null 2>/dev/null | sed -n 's/^\t -\(.\).*/\1/p')
  [ -n "$switches" ] || { echo "$program -? listed no switch"; fail=1; }
  for letter in $switches; do
    # A switch is described by an entry that starts ".B \-X", ".BI \-X" or ".BR \-X".
    awk -v want="\\-$letter" '$1 ~ /^\.B[IR]?$/ && index($2, want) == 1 { found = 1 }
                               END { exit !found }' "$page" ||
      { echo "$page: the switch -$letter is not described"; fail=1; }
  done
fi
[ "$fail" -eq 0 ] && echo "$page: clean"
exit "$fail"
