#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the history tests, in a temporary folder.
#
#   pg-test-cluster.sh start STATE   create and start it; write its parameters to STATE
#   pg-test-cluster.sh halt STATE    stop the server, keep its data (a server that went away)
#   pg-test-cluster.sh resume STATE  start it again
#   pg-test-cluster.sh stop STATE    stop it and delete everything
#
# STATE is a file of shell assignments: PGHOST (the socket folder), PGPORT,
# PGDATABASE, PGUSER, VPDIAG_PG_TCP_PORT and VPDIAG_PG_PASSWORD (for
# connections over 127.0.0.1, which need the password; the socket does not).
# initdb refuses to run as root: as root the cluster belongs to the user
# "postgres" that Debian's package creates.
set -euo pipefail

cmd=${1:?start|halt|resume|stop}
state=${2:?state file}

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "PostgreSQL server binaries not found (Debian package postgresql)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

case "$cmd" in
start)
  if [ -f "$state" ]; then "$0" stop "$state" || true; fi
  dir=$(mktemp -d /tmp/vpdiag-pg.XXXXXX)
  chmod 755 "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  # A free TCP port, picked by the kernel.
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  password="pw-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
  printf '%s\n' "$password" >"$dir/pwfile"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/pwfile"
  as_owner "$bindir/initdb" -D "$dir/data" -U postgres --pwfile="$dir/pwfile" \
    --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log"
  rm -f "$dir/pwfile"
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-k $dir -p $port -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null
  as_owner "$bindir/createdb" -h "$dir" -p "$port" -U postgres vpdiag_test
  cat >"$state" <<EOS
VPDIAG_PG_DIR=$dir
PGHOST=$dir
PGPORT=$port
PGDATABASE=vpdiag_test
PGUSER=postgres
VPDIAG_PG_TCP_PORT=$port
VPDIAG_PG_PASSWORD=$password
EOS
  echo "PostgreSQL test cluster on $dir (socket) and 127.0.0.1:$port"
  ;;
halt | resume)
  # shellcheck disable=SC1090
  . "$state"
  if [ "$cmd" = halt ]; then
    as_owner "$bindir/pg_ctl" -D "$VPDIAG_PG_DIR/data" -m fast -w stop >/dev/null
  else
    as_owner "$bindir/pg_ctl" -D "$VPDIAG_PG_DIR/data" -l "$VPDIAG_PG_DIR/server.log" -w -t 60 \
      -o "-k $VPDIAG_PG_DIR -p $PGPORT -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null
  fi
  ;;
stop)
  [ -f "$state" ] || exit 0
  # shellcheck disable=SC1090
  . "$state"
  if [ -d "$VPDIAG_PG_DIR/data" ]; then
    as_owner "$bindir/pg_ctl" -D "$VPDIAG_PG_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  case "$VPDIAG_PG_DIR" in /tmp/vpdiag-pg.*) rm -rf "$VPDIAG_PG_DIR" ;; esac
  rm -f "$state"
  ;;
*)
  echo "usage: $0 start|halt|resume|stop STATE" >&2
  exit 2
  ;;
esac
