#!/usr/bin/env bash
# Analytics events a second on PostgreSQL beside SQLite and beside `psql \copy` of the same rows.
# Builds the release tree's benchmark, starts a PostgreSQL server of its own (initdb and pg_ctl in
# a temporary folder, listening on 127.0.0.1 only, fsync on as a real one runs), runs
# service_analytics_bench against it and stops it. Prints, asserts nothing.
#   bench/service_analytics_bench.sh [--batches 200] [--events 100] [--threads 4] [--rounds 3]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "PostgreSQL is not installed (scripts/setup.sh test installs it)" >&2
  exit 1
fi
cmake --preset release >/dev/null
cmake --build --preset release --target service_analytics_bench -j6

dir=$(mktemp -d /tmp/fixlane-pg-bench.XXXXXX)
as=()
# initdb refuses root: the server runs as a system user of its own then.
if [ "$(id -u)" -eq 0 ]; then
  id fixlane-pgtest >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin fixlane-pgtest
  chown fixlane-pgtest "$dir"
  as=(runuser -u fixlane-pgtest --)
fi
password=$(openssl rand -hex 16)
printf '%s\n' "$password" >"$dir/password"
[ ${#as[@]} -eq 0 ] || chown fixlane-pgtest "$dir/password"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"${as[@]}" "$bin/initdb" -D "$dir/data" -U fixlane --pwfile="$dir/password" --auth-host=scram-sha-256 \
  --auth-local=trust -E UTF8 --locale=C >/dev/null
"${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
  -o "-c listen_addresses=127.0.0.1 -p $port -k $dir" start >/dev/null
stop() {
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
  rm -rf "$dir"
}
trap stop EXIT
PGPASSWORD=$password "$bin/psql" -X -q -h 127.0.0.1 -p "$port" -U fixlane -d postgres -c "CREATE DATABASE fixlane"
build/release/bench/service_analytics_bench --url "postgresql://fixlane:$password@127.0.0.1:$port/fixlane" \
  --psql "$bin/psql" "$@"
