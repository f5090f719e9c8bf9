#!/bin/sh
# Runs a Windows program under Wine in its own prefix: wine-run.sh <prefix> <program> [args...]
# The prefix is made on first use, quietly and without prompts (no Mono, no Gecko: console
# programs need neither), under a lock so that parallel test runs make it once. Without a
# program it only makes the prefix.
set -eu
prefix="$1"
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Console programs need no display; a stray DISPLAY would only slow the prefix's start.
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$prefix/.veska-ready" ]; then
    mkdir -p "$prefix"
    (
        flock 9
        if [ ! -f "$prefix/.veska-ready" ]; then
            wineboot -i >/dev/null 2>&1
            wineserver -w
            touch "$prefix/.veska-ready"
        fi
    ) 9>"$(dirname "$prefix")/.$(basename "$prefix").lock"
fi
[ "$#" -gt 0 ] || exit 0
exec wine "$@"
