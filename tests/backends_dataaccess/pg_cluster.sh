#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests, on a free loopback port.
#   pg_cluster.sh start <state-dir>   initdb in a temporary folder, start, load
#                                     the test company; writes <state-dir>/pg.env
#                                     and <state-dir>/odbcinst.ini (use it with
#                                     ODBCSYSINI=<state-dir>)
#   pg_cluster.sh stop <state-dir>    stop the server and remove its folder
# The server refuses to run as root, so under root it runs as "postgres".
set -euo pipefail

cmd=${1:?start or stop}
state=${2:?state folder}
mkdir -p "$state"
state=$(cd "$state" && pwd)

bindir=""
for d in /usr/lib/postgresql/15/bin $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -rV); do
  if [[ -x $d/initdb ]]; then bindir=$d; break; fi
done
[[ -n $bindir ]] || { echo "PostgreSQL server binaries not found (apt-get install postgresql)" >&2; exit 1; }

as_server() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop_cluster() {
  [[ -f $state/pg.env ]] || return 0
  # shellcheck disable=SC1091
  source "$state/pg.env"
  if [[ -d ${PGTEST_DIR:-} ]]; then
    as_server "$bindir/pg_ctl" -D "$PGTEST_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$PGTEST_DIR"
  fi
  rm -f "$state/pg.env"
}

case $cmd in
  stop) stop_cluster; exit 0 ;;
  start) ;;
  *) echo "usage: $0 start|stop <state-dir>" >&2; exit 2 ;;
esac

stop_cluster  # a cluster left by an interrupted run
dir=$(mktemp -d /tmp/tarvonel-pg.XXXXXX)
chmod 700 "$dir"
[[ $(id -u) -eq 0 ]] && chown postgres: "$dir"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
superpw=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
as_server bash -c "umask 077; printf '%s\n' '$superpw' > '$dir/superpw'"

cat > "$state/pg.env" <<ENV
PGTEST_DIR=$dir
PGTEST_PORT=$port
ENV

as_server "$bindir/initdb" -D "$dir/data" -U postgres --pwfile="$dir/superpw" \
  --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
  || { cat "$dir/initdb.log" >&2; exit 1; }
as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
  -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off" start >/dev/null \
  || { cat "$dir/server.log" >&2; exit 1; }

# The test company. The password holds ';', '}' and both quotes on purpose.
as_server "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres -d postgres <<'SQL'
CREATE ROLE tarvonel LOGIN PASSWORD 'Seg;re}do''"x';
CREATE DATABASE empresa01 OWNER tarvonel ENCODING 'UTF8' TEMPLATE template0;
SQL
as_server "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U tarvonel -d empresa01 <<'SQL'
CREATE TABLE clientes (
  cliente varchar(12) PRIMARY KEY,
  nome varchar(60) NOT NULL,
  morada varchar(80),
  cod_postal char(8),
  localidade varchar(40),
  limite_credito numeric(12,2),
  activo boolean NOT NULL DEFAULT true,
  data_registo timestamp,
  visitas integer,
  notas text);
INSERT INTO clientes VALUES
  ('C001', 'Irmãos Gonçalves, Lda.', 'Rua da Açucena, 12', '4700-123', 'Braga', 1500.50, true,
   '2024-05-17 10:30:00', 3, 'Acentuação: ç ã é ô'),
  ('C002', 'Padaria São João', NULL, NULL, 'Évora', NULL, false, NULL, NULL, NULL);
-- Pictures as bytes: a 4 x 4 blue PNG, none, and bytes that are no image.
CREATE TABLE artigos (
  artigo varchar(12) PRIMARY KEY,
  foto bytea);
INSERT INTO artigos VALUES
  ('A001', decode('89504e470d0a1a0a0000000d4948445200000004000000040806000000a9f19e7e000000114944415478da636060f8ff1f15932c00001c601fe1cb7f73f90000000049454e44ae426082', 'hex')),
  ('A002', NULL),
  ('A003', decode('00ff00ff', 'hex'));
SQL

driver=""
for f in /usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so /usr/lib/*/odbc/psqlodbcw.so /usr/lib/odbc/psqlodbcw.so; do
  if [[ -f $f ]]; then driver=$f; break; fi
done
[[ -n $driver ]] || { echo "psqlodbcw.so not found (apt-get install odbc-postgresql)" >&2; exit 1; }
cat > "$state/odbcinst.ini" <<INI
[PostgreSQL Tarvonel]
Description=PostgreSQL driver for the tests
Driver=$driver
INI
echo "PostgreSQL on 127.0.0.1:$port ($dir)"
