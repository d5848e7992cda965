#!/usr/bin/env bash
# A private PostgreSQL cluster for the server tests, in a scratch folder, on a free loopback port:
#   bash scripts/pg-cluster.sh start DIR   # prints the cluster's address (postgresql://...)
#   bash scripts/pg-cluster.sh stop DIR    # stops the cluster of DIR, by its own pid file
# PostgreSQL refuses to run as root: as root the cluster runs as the postgres user, who must be
# able to reach DIR (its parent folders searchable by others).
set -euo pipefail
command=${1:?start or stop}
dir=${2:?a scratch folder}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bin/pg_ctl" ] || { echo "pg-cluster: no PostgreSQL under /usr/lib/postgresql" >&2; exit 1; }
as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case $command in
start)
  mkdir -p "$dir"
  [ "$(id -u)" = 0 ] && chown postgres "$dir"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  as_owner "$bin/initdb" -D "$dir/data" -U karvold --auth=trust -E UTF8 >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 1; }
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c max_connections=300 -c fsync=on" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  echo "postgresql://karvold@127.0.0.1:$port/postgres"
  ;;
stop)
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "pg-cluster: start or stop" >&2
  exit 2
  ;;
esac
