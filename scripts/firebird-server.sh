#!/bin/bash
# Starts or stops a Firebird 3 server on 127.0.0.1:3050 for the server-mode tests.
# The administrator password is taken from CARAVO_FB_PASSWORD (the program's default when unset); the
# terminals' login CARAVO_LOJA gets CARAVO_FB_SENHA_LOJA (the program's default when unset).
set -eu
PIDFILE="${TMPDIR:-/tmp}/caravo-firebird.pid"
PW="${CARAVO_FB_PASSWORD:-Xhfaq@2322}"
# Running, a zombie not counted (it holds no port and no file).
vivo() {
  st="$(ps -p "$1" -o stat= 2>/dev/null | tr -d " " || true)"
  [ -n "$st" ] && [ "${st#Z}" = "$st" ]
}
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
    # and the terminals' login, which owns nothing (the program's default name and password)
    echo "create or alter user SYSDBA password '$PW' using plugin Srp; \
      create or alter user CARAVO_LOJA password '${CARAVO_FB_SENHA_LOJA:-Caravo@Loja1}' using plugin Srp; commit;" | \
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
    [ -f "$PIDFILE" ] || exit 0
    pid="$(cat "$PIDFILE")"
    # a pid file left from before a reboot may name another program by now
    if ! vivo "$pid" || [ "$(ps -p "$pid" -o comm= 2>/dev/null)" != firebird ]; then
      rm -f "$PIDFILE"
      exit 0
    fi
    kill "$pid" 2>/dev/null || true
    # the server detaches its databases first: give it time, then force it
    fim=$((SECONDS + 30))
    while vivo "$pid" && [ $SECONDS -lt $fim ]; do sleep 0.2; done
    if vivo "$pid"; then
      echo "O servidor Firebird (processo $pid) não terminou em 30 s: forçando o término." >&2
      kill -9 "$pid" 2>/dev/null || true
      fim=$((SECONDS + 10))
      while vivo "$pid" && [ $SECONDS -lt $fim ]; do sleep 0.2; done
    fi
    if vivo "$pid"; then
      echo "Não foi possível parar o servidor Firebird (processo $pid); $PIDFILE foi mantido." >&2
      exit 1
    fi
    rm -f "$PIDFILE"
    ;;
  *) echo "uso: $0 start|stop" >&2; exit 2 ;;
esac
