#!/bin/sh
# Runs a command as the user nobody, to check what a user without
# privileges gets (the manual's recipes, say): only when run as root with
# setpriv there, and when nobody can read every absolute path among the
# arguments; otherwise exits 77, which CTest reports as skipped.
#
#   as_user.sh COMMAND [ARGUMENT ...]
[ "$(id -u)" = 0 ] || exit 77
command -v setpriv >/dev/null 2>&1 || exit 77
id nobody >/dev/null 2>&1 || exit 77
as_nobody() { setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --reset-env "$@"; }
for argument in "$@"; do
  case "$argument" in
    /*) as_nobody test -r "$argument" || exit 77 ;;
  esac
done
exec setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --reset-env "$@"
