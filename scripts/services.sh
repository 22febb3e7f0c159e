#!/usr/bin/env bash
# Runs the three stores the bidder needs (MariaDB, Redis, a MongoDB wire server) as private,
# throw-away instances on 127.0.0.1, for the tests and for a local run.
#
#   scripts/services.sh start  [STATE_DIR]   fresh data, waits until all answer, writes STATE_DIR/env
#   scripts/services.sh stop   [STATE_DIR]
#   scripts/services.sh status [STATE_DIR]
#
# STATE_DIR defaults to <repo>/.services. After start: `. STATE_DIR/env` gives the QV_* settings.
# Ports are picked free unless QV_MYSQL_PORT / QV_REDIS_PORT / QV_MONGO_PORT are set; passwords
# come from QV_MYSQL_PASSWORD / QV_MONGO_PASSWORD, with fixed values for these local stores.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
action="${1:-}"
state="${2:-$repo/.services}"

db_name=Tavelund_DSP
db_user=Tavelund_DSP
mysql_password="${QV_MYSQL_PASSWORD:-tavelund-test}"
mongo_password="${QV_MONGO_PASSWORD:-tavelund-test}"
startup_timeout=30
stop_timeout=20

services=(mysql redis mongo)

die() {
  echo "services: $*" >&2
  exit 1
}

usage() {
  echo "usage: $0 start|stop|status [STATE_DIR]" >&2
  exit 2
}

# --- process bookkeeping ---------------------------------------------------------------------

pid_file() { echo "$state/$1.pid"; }

service_pid() {
  local f
  f="$(pid_file "$1")"
  [ -s "$f" ] && cat "$f"
}

# A zombie still answers kill -0, so the process state is read too.
pid_running() {
  local stat
  [ -n "$1" ] && stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  # Field 3, after the parenthesised command name, is the state letter.
  stat="${stat##*) }"
  [ "${stat%% *}" != Z ]
}

# Whether PID is this service's server. Checked so that a stale pid file whose number now
# belongs to some other process never gets that process signalled.
pid_is() {
  local name="$1" pid="$2" comm
  pid_running "$pid" || return 1
  comm="$(cat "/proc/$pid/comm" 2>/dev/null)" || return 1
  case "$name" in
    mysql) [ "$comm" = mariadbd ] ;;
    redis) [ "$comm" = redis-server ] ;;
    mongo) [ "$comm" = node ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q 'mongo/server\.mjs' ;;
  esac
}

service_alive() {
  pid_is "$1" "$(service_pid "$1" || true)"
}

# Starts "$@" in its own session, detached from this shell and its terminal, so the server
# outlives the script and a Ctrl-C in the caller's terminal does not reach it. The pid file is
# written by the shell that then execs the server, so it holds the server's own pid. Returns
# once that exec has happened: until then the pid names a bash, which stop would not signal.
launch() {
  local name="$1" log="$2" pid_path pid deadline=$((SECONDS + startup_timeout))
  shift 2
  pid_path="$(pid_file "$name")"
  rm -f "$pid_path"
  # shellcheck disable=SC2016 # $$, $0 and $@ belong to the inner shell
  setsid bash -c 'echo $$ >"$0" && exec "$@"' "$pid_path" "$@" </dev/null >"$log" 2>&1 &
  disown
  while [ "$SECONDS" -lt "$deadline" ]; do
    pid="$(service_pid "$name" || true)"
    # Exited already (say, a failed exec): wait_until_up reports it with the log.
    if [ -n "$pid" ] && { service_alive "$name" || ! pid_running "$pid"; }; then
      return 0
    fi
    sleep 0.01
  done
}

# Signals every server still alive; prints the names it signalled.
signal_services() {
  local sig="$1" name pid
  for name in "${services[@]}"; do
    pid="$(service_pid "$name" || true)"
    if pid_is "$name" "$pid"; then
      kill "-$sig" "$pid" 2>/dev/null || true
      echo "$name"
    fi
  done
}

# Waits up to $1 seconds for all servers to exit; fails if some are still there.
wait_services_gone() {
  local limit=$(($1 * 10)) waited=0 name pid alive
  while :; do
    alive=0
    for name in "${services[@]}"; do
      pid="$(service_pid "$name" || true)"
      pid_is "$name" "$pid" && alive=1
    done
    [ "$alive" -eq 0 ] && return 0
    [ "$waited" -ge "$limit" ] && return 1
    sleep 0.1
    waited=$((waited + 1))
  done
}

# stop_services [SECONDS]: TERM, then KILL whatever is left after SECONDS (default stop_timeout).
stop_services() {
  local name stuck term_wait="${1:-$stop_timeout}"
  signal_services TERM >/dev/null
  # MariaDB flushes InnoDB on TERM, which takes a moment; the others exit at once.
  if ! wait_services_gone "$term_wait"; then
    for name in $(signal_services KILL); do
      echo "services: $name did not stop within ${term_wait}s, killed it" >&2
    done
    if ! wait_services_gone 5; then
      stuck="$(signal_services 0 | tr '\n' ' ')"
      echo "services: still running after KILL: $stuck" >&2
      return 1
    fi
  fi
  for name in "${services[@]}"; do
    rm -f "$(pid_file "$name")"
  done
  rm -f "$state/env"
}

# --- start helpers -----------------------------------------------------------------------------

# Asks the kernel for free ports by binding to port 0, holding all of them at once so they differ.
free_ports() {
  node -e '
    const net = require("net");
    const n = Number(process.argv[1]);
    const servers = [];
    const done = () => {
      console.log(servers.map((s) => s.address().port).join(" "));
      servers.forEach((s) => s.close());
    };
    for (let i = 0; i < n; i++) {
      const s = net.createServer();
      s.listen(0, "127.0.0.1", () => { servers.push(s); if (servers.length === n) done(); });
    }' "$1"
}

sql_string() {
  local s="${1//\\/\\\\}"
  printf "'%s'" "${s//\'/\\\'}"
}

# Prints the end of a server's log after a failed start, then stops everything started so far.
fail_start() {
  local msg="$1" log="${2:-}"
  echo "services: $msg" >&2
  if [ -n "$log" ] && [ -s "$log" ]; then
    echo "--- last lines of $log ---" >&2
    tail -n 20 "$log" >&2
  fi
  # No grace period: the data is thrown away anyway, and a mariadbd still initialising loses
  # a TERM (it runs on as if never signalled).
  stop_services 0 2>/dev/null
  exit 1
}

# Polls CHECK until it succeeds; gives up early when the server's process has already died.
wait_until_up() {
  local name="$1" log="$2" deadline
  shift 2
  deadline=$((SECONDS + startup_timeout))
  until "$@" >/dev/null 2>&1; do
    if ! service_alive "$name"; then
      # The pid file may not be written yet in the first instants after launch.
      [ -s "$(pid_file "$name")" ] && fail_start "$name exited during start-up" "$log"
    fi
    [ "$SECONDS" -ge "$deadline" ] && fail_start "$name did not answer within ${startup_timeout}s" "$log"
    sleep 0.05
  done
}

mysql_ping() { mariadb-admin --no-defaults --socket="$mysql_socket" --user=root --connect-timeout=1 ping; }

# Compares the answering server's pid with ours: a foreign Redis already on that port would
# otherwise pass for this one.
redis_ping() {
  local info
  info="$(redis-cli -h 127.0.0.1 -p "$redis_port" info server)" || return 1
  info="${info#*process_id:}"
  [ "${info%%[[:space:]]*}" = "$(service_pid redis)" ]
}

mongo_ping() { grep -q ' ready on ' "$state/mongo.log" && (exec 3<>"/dev/tcp/127.0.0.1/$mongo_port"); }

as_app_user() {
  MYSQL_PWD="$mysql_password" mariadb --no-defaults --default-character-set=utf8mb4 \
    --socket="$mysql_socket" --user="$db_user" "$db_name"
}

start_services() {
  local name running=0
  for name in "${services[@]}"; do
    service_alive "$name" && running=$((running + 1))
  done
  if [ "$running" -eq "${#services[@]}" ] && [ -s "$state/env" ]; then
    echo "services: already running; settings in $state/env"
    return 0
  fi
  # A half-running set is a leftover of a crash or an interrupted start: start over.
  [ "$running" -gt 0 ] && stop_services

  local mongo_dir="$repo/scripts/mongo"
  if [ ! -d "$mongo_dir/node_modules/@push.rocks/smartmongo" ]; then
    echo "services: installing the MongoDB test server's packages"
    (cd "$mongo_dir" && npm ci --ignore-scripts --no-audit --no-fund >/dev/null) ||
      die "npm ci in $mongo_dir failed"
  fi

  local ports
  read -r -a ports <<<"$(free_ports 3)"
  [ "${#ports[@]}" -eq 3 ] || die "could not find free ports"
  mysql_port="${QV_MYSQL_PORT:-${ports[0]}}"
  redis_port="${QV_REDIS_PORT:-${ports[1]}}"
  mongo_port="${QV_MONGO_PORT:-${ports[2]}}"

  # A Unix socket path is limited to 107 bytes; a deep STATE_DIR falls back to one in /tmp.
  mysql_socket="$state/mysql.sock"
  if [ "${#mysql_socket}" -gt 100 ]; then
    mysql_socket="${TMPDIR:-/tmp}/qv-mysql-$(printf '%s' "$state" | md5sum | cut -c1-12).sock"
  fi

  rm -rf "$state/mysql" "$state/redis" "$state/env" "$mysql_socket"
  mkdir -p "$state/mysql/tmp" "$state/redis"

  # mariadbd refuses to run as root unless told to; under another account it runs as that one.
  local run_as=()
  [ "$(id -u)" -eq 0 ] && run_as=(--user=root)
  # Sized for a test store: small memory, no durability work it does not need.
  local innodb=(
    --innodb-buffer-pool-size=32M
    --innodb-log-file-size=16M
    --innodb-log-buffer-size=4M
    --innodb-flush-log-at-trx-commit=2
    --innodb-doublewrite=0
    --innodb-use-native-aio=0
    --innodb-buffer-pool-dump-at-shutdown=0
    --innodb-buffer-pool-load-at-startup=0
  )

  # Creating the system tables is the slowest step, so Redis and Mongo start meanwhile. Its temporary tables go
  # to this run's own folder: in a shared /tmp, a bootstrap of another run has been seen to lose them.
  mariadb-install-db --no-defaults --auth-root-authentication-method=normal \
    --datadir="$state/mysql/data" --tmpdir="$state/mysql/tmp" "${run_as[@]}" --skip-test-db --skip-name-resolve \
    "${innodb[@]}" >"$state/mysql-install.log" 2>&1 &
  local install_pid=$!

  launch redis "$state/redis.log" redis-server \
    --port "$redis_port" --bind 127.0.0.1 --save '' --appendonly no --dir "$state/redis" \
    --daemonize no --logfile ''

  QV_MONGO_PASSWORD="$mongo_password" QV_MONGO_USER="$db_user" QV_MONGO_AUTH_SOURCE="$db_name" \
    launch mongo "$state/mongo.log" node "$mongo_dir/server.mjs" "$mongo_port"

  wait "$install_pid" || fail_start "mariadb-install-db failed" "$state/mysql-install.log"

  launch mysql "$state/mysql.log" mariadbd --no-defaults \
    --datadir="$state/mysql/data" --tmpdir="$state/mysql/tmp" \
    --socket="$mysql_socket" --pid-file="$state/mysql/mariadbd.pid" \
    --port="$mysql_port" --bind-address=127.0.0.1 "${run_as[@]}" \
    --skip-name-resolve --skip-log-bin --log-bin-trust-function-creators=1 \
    --performance-schema=OFF --key-buffer-size=1M --max-connections=200 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    "${innodb[@]}"

  wait_until_up redis "$state/redis.log" redis_ping
  wait_until_up mongo "$state/mongo.log" mongo_ping
  wait_until_up mysql "$state/mysql.log" mysql_ping

  local pw
  pw="$(sql_string "$mysql_password")"
  mariadb --no-defaults --socket="$mysql_socket" --user=root <<SQL ||
CREATE DATABASE \`$db_name\` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER '$db_user'@'localhost' IDENTIFIED BY $pw;
CREATE USER '$db_user'@'%' IDENTIFIED BY $pw;
GRANT ALL PRIVILEGES ON \`$db_name\`.* TO '$db_user'@'localhost';
GRANT ALL PRIVILEGES ON \`$db_name\`.* TO '$db_user'@'%';
SQL
    fail_start "could not create the $db_name database and user" "$state/mysql.log"

  # Loaded as the application's own account, so a schema needing more rights than the bidder
  # has (stored routines, triggers) fails here rather than in a deployment.
  local f
  if [ -f "$repo/db/schema.sql" ]; then
    as_app_user <"$repo/db/schema.sql" || fail_start "loading db/schema.sql failed"
  fi
  local fixtures=()
  if [ -d "$repo/db/fixtures" ]; then
    mapfile -t fixtures < <(find "$repo/db/fixtures" -maxdepth 1 -type f -name '*.sql' | LC_ALL=C sort)
  fi
  for f in "${fixtures[@]}"; do
    as_app_user <"$f" || fail_start "loading ${f#"$repo"/} failed"
  done

  {
    printf 'export %s=%q\n' \
      QV_MYSQL_HOST 127.0.0.1 \
      QV_MYSQL_PORT "$mysql_port" \
      QV_MYSQL_USER "$db_user" \
      QV_MYSQL_PASSWORD "$mysql_password" \
      QV_MYSQL_DATABASE "$db_name" \
      QV_MYSQL_SOCKET "$mysql_socket" \
      QV_REDIS_ADDRESS "127.0.0.1:$redis_port" \
      QV_REDIS_PORT "$redis_port" \
      QV_MONGO_HOST "127.0.0.1:$mongo_port" \
      QV_MONGO_PORT "$mongo_port" \
      QV_MONGO_PASSWORD "$mongo_password" \
      QV_SERVICES_DIR "$state"
  } >"$state/env.tmp"
  mv "$state/env.tmp" "$state/env"

  echo "services: mysql 127.0.0.1:$mysql_port, redis 127.0.0.1:$redis_port, mongo 127.0.0.1:$mongo_port"
  echo "services: settings in $state/env"
}

show_status() {
  local name pid down=0
  for name in "${services[@]}"; do
    pid="$(service_pid "$name" || true)"
    if pid_is "$name" "$pid"; then
      echo "$name: running (pid $pid)"
    else
      echo "$name: stopped"
      down=1
    fi
  done
  if [ "$down" -eq 0 ] && [ -s "$state/env" ]; then
    echo "settings: $state/env"
  fi
  return $((down * 3))
}

case "$action" in
  start | stop | status) ;;
  *) usage ;;
esac
mkdir -p "$state"
state="$(cd "$state" && pwd)"

case "$action" in
  start) start_services ;;
  stop) stop_services && echo "services: stopped" ;;
  status) show_status ;;
esac
