#!/usr/bin/env bash
# The world table's figures against its budgets, on this machine, loopback only:
#   bash scripts/measure-server.sh [BUILD]      # BUILD: a build folder (build)
# - one replay of a 10,000-tick recording (median of 21, in karvold-load's own process);
# - verified submissions of a 3,088-tick bot game (each a new variant), 32 clients, SQLite and a
#   private PostgreSQL cluster (scripts/pg-cluster.sh);
# - GET /api/v1/top with wrk, 64 connections, a board of 100 games;
# - the server's memory with 1,000 idle connections.
# Each figure is measured three times; the medians are printed last.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
server=$build/server/karvold-server
load=$build/server/karvold-load
sim=$build/tools/sim/karvold-sim
command -v wrk >/dev/null || { echo "measure-server: needs wrk (Debian's wrk)" >&2; exit 1; }
scratch=$(mktemp -d)
chmod 755 "$scratch"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  bash "$repo/scripts/pg-cluster.sh" stop "$scratch/cluster" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

game=$repo/tests/server/games/bot-21.rec
python3 "$repo/tests/server/make_games.py" "$sim" "$scratch/long" --seeds 21 --until-ticks 10000 \
  --max-ticks 30000 >/dev/null
long=$scratch/long/bot-21.rec

# Starts a server with the given store options; sets port and pid.
start_server() {
  "$server" --listen 127.0.0.1:0 --submit-rate 0 --max-connections 5000 "$@" >"$scratch/out" 2>&1 &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 200); do
    port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$scratch/out")
    [ -n "$port" ] && return 0
    sleep 0.05
  done
  cat "$scratch/out" >&2
  exit 1
}
stop_server() { kill "$pid"; wait "$pid" || true; }
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

pg=$(bash "$repo/scripts/pg-cluster.sh" start "$scratch/cluster")
declare -A results
for run in 1 2 3; do
  echo "== run $run"
  line=$("$load" --verify-only --runs 21 "$long")
  echo "$line"
  results[verify]+="$(sed -n 's/.*median \([0-9.]*\) ms.*/\1/p' <<<"$line") "

  for store in sqlite postgresql; do
    if [ $store = sqlite ]; then
      start_server --data "$scratch/data-$run"
    else
      psql -qAtX "$pg" -c "CREATE DATABASE m$run" >/dev/null
      start_server --db "${pg%/postgres}/m$run"
    fi
    line=$("$load" --port "$port" --clients 32 --games 3000 "$game")
    echo "$store $line"
    results[$store]+="$(sed -n 's/.* \([0-9]*\)\/s;.*/\1/p' <<<"$line") "
    out=$(wrk -t4 -c64 -d10s --latency "http://127.0.0.1:$port/api/v1/top?limit=100")
    rps=$(sed -n 's/^Requests\/sec: *\([0-9.]*\)/\1/p' <<<"$out")
    p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
    echo "$store top: $rps/s, p99 $p99"
    results[top-$store]+="$rps "
    results[p99-$store]+="$p99 "
    if [ $store = sqlite ]; then
      rss=$(python3 - "$port" "$pid" <<'PY'
import socket, sys, time
port, pid = int(sys.argv[1]), sys.argv[2]
idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(1000)]
def rss():
    for line in open("/proc/%s/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
# The server has taken every connection once a request on a new one is answered.
probe = socket.create_connection(("127.0.0.1", port))
probe.sendall(b"GET /api/v1/health HTTP/1.1\r\nHost: x\r\n\r\n")
probe.recv(4096)
print(rss())
for s in idle + [probe]:
    s.close()
PY
)
      echo "memory with 1,000 idle connections: $rss kB"
      results[rss]+="$rss "
    fi
    stop_server
  done
done

echo
echo "== medians of three runs (budgets in brackets)"
echo "replay of a 10,000-tick recording: $(tr ' ' '\n' <<<"${results[verify]}" | grep . | median) ms (<= 15 ms)"
echo "verified 3,088-tick submissions, 32 clients, SQLite: $(tr ' ' '\n' <<<"${results[sqlite]}" | grep . | median)/s (>= 300/s)"
echo "verified 3,088-tick submissions, 32 clients, PostgreSQL: $(tr ' ' '\n' <<<"${results[postgresql]}" | grep . | median)/s (>= 300/s)"
for store in sqlite postgresql; do
  echo "GET /api/v1/top?limit=100, 64 connections, $store: $(tr ' ' '\n' <<<"${results[top-$store]}" | grep . | median)/s, p99 $(tr ' ' '\n' <<<"${results[p99-$store]}" | grep . | sed 's/ms$//;s/us$/e-3/' | median) ms (>= 10,000/s, p99 <= 10 ms)"
done
echo "memory with 1,000 idle connections: $(tr ' ' '\n' <<<"${results[rss]}" | grep . | median) kB (<= 65,536 kB)"
