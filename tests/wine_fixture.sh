#!/bin/sh
# Starts or stops the Wine server the Windows tests share.
#
#   wine_fixture.sh start WINE WINESERVER LOG
#   wine_fixture.sh stop WINE WINESERVER
#
# start makes the prefix (Wine says so on standard error, which the tests
# compare) and keeps one server running for a minute past its last client.
# Its output goes to LOG, not to a pipe: the server and Wine's services
# outlive this script and would hold a pipe open.
set -eu
action=$1 wine=$2 wineserver=$3
case "$action" in
  start)
    log=$4
    mkdir -p "${WINEPREFIX:-$HOME/.wine}"
    if ! { "$wineserver" -p60 && "$wine" wineboot --init; } </dev/null >"$log" 2>&1; then
      cat "$log" >&2
      exit 1
    fi
    ;;
  stop)
    "$wineserver" -k || true
    ;;
esac
