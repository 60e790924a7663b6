#!/usr/bin/env bash
# check_readme_programs.sh README CMAKELISTS: every program of the install
# list (the foreach over the programs before install(TARGETS)) has a row of its
# own in the README's table of programs, and the README counts them right.
set -uo pipefail
readme=$1
programs=$(sed -n 's/^foreach(program \(.*\))$/\1/p' "$2" | head -1)
[ -n "$programs" ] || { echo "$2: no list of installed programs"; exit 1; }
fail=0
for program in $programs; do
  grep -Eq "^\| \`$program\` +\|" "$readme" || { echo "$readme: no row for $program"; fail=1; }
done
words=(zero one two three four five six seven eight nine ten)
count=$(wc -w <<< "$programs")
grep -q "installs the ${words[$count]} programs" "$readme" ||
  { echo "$readme: does not say that make install installs the ${words[$count]} programs"; fail=1; }
exit $fail
