#!/usr/bin/env bash
# check_test_names.sh BUILD_DIR: every test that ctest lists there has a plain
# name, without the printout of its parameter that test discovery can append
# (ctest pads every result line to the longest name).
set -uo pipefail
limit=100
names=$(ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "ctest listed no test in $1"; exit 1; }
fail=0
while IFS= read -r name; do
  if [[ "$name" == *"#"* || ${#name} -gt $limit ]]; then
    echo "not a plain test name (${#name} characters): $name"
    fail=1
  fi
done <<< "$names"
exit $fail
