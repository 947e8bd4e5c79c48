#!/bin/bash
# Starts or stops a Firebird 3 server on 127.0.0.1:3050 for the server-mode tests.
# The administrator password is taken from CARAVO_FB_PASSWORD (the program's default when unset).
set -eu
PIDFILE="${TMPDIR:-/tmp}/caravo-firebird.pid"
PW="${CARAVO_FB_PASSWORD:-Xhfaq@2322}"
case "${1:-}" in
  start)
    [ -x /usr/sbin/firebird ] || exit 1
    if [ -f "$PIDFILE" ] && kill -0 "$(cat "$PIDFILE")" 2>/dev/null; then exit 0; fi
    # A server started by the package (init script) holds the security database: stop it first.
    pkill -x firebird 2>/dev/null || true
    i=0
    while pgrep -x firebird >/dev/null 2>&1 && [ $i -lt 25 ]; do i=$((i + 1)); sleep 0.2; done
    pkill -9 -x firebird 2>/dev/null || true
    sleep 0.3
    echo "create or alter user SYSDBA password '$PW' using plugin Srp; commit;" | \
      isql-fb -q -user SYSDBA /var/lib/firebird/3.0/system/security3.fdb >/dev/null
    /usr/sbin/firebird >/dev/null 2>&1 &
    echo $! > "$PIDFILE"
    i=0
    while [ $i -lt 50 ]; do
      if (echo > /dev/tcp/127.0.0.1/3050) 2>/dev/null; then break; fi
      i=$((i + 1)); sleep 0.2
    done
    echo "CARAVO_FB_SERVER=127.0.0.1"
    ;;
  stop)
    if [ -f "$PIDFILE" ]; then
      pid="$(cat "$PIDFILE")"
      kill "$pid" 2>/dev/null || true
      i=0
      while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do i=$((i + 1)); sleep 0.2; done
      rm -f "$PIDFILE"
    fi
    ;;
  *) echo "uso: $0 start|stop" >&2; exit 2 ;;
esac
