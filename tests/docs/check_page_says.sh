#!/usr/bin/env bash
# check_page_says.sh PAGE PHRASE...: the rendered page holds every phrase
# (blanks and line breaks of the rendering count as one blank).
set -uo pipefail
page=$1
shift
command -v groff >/dev/null || { echo "groff is missing: run scripts/deps"; exit 1; }
text=$(groff -man -Tutf8 -P-cbou -rHY=0 -rLL=2000n "$page" 2>/dev/null | tr -s ' \n' '  ')
fail=0
for phrase in "$@"; do
  [[ "$text" == *"$phrase"* ]] || { echo "$page does not say: $phrase"; fail=1; }
done
exit $fail
