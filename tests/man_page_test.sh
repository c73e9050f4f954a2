#!/bin/sh
# The manual page renders, and without a single warning from the formatter.
# Usage: man_page_test.sh PATH_TO_MAN PAGE
man=$1
page=$2
warnings=$(MANWIDTH=80 "$man" --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || {
  echo "man failed on $page: $warnings"
  exit 1
}
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
