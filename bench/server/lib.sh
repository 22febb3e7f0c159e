# shellcheck shell=bash disable=SC2034,SC2154
# Shared pieces of the server benchmarks (sourced, not run): the release bidder on a free port, the local
# stores with the demo data and MongoDB message counters, the processes' CPU read per thread from /proc,
# the stores' own command counters, and latency percentiles from h2load-style logs.
#
# Callers set `here` (the repository) and `bench_work` (a scratch folder they remove) before sourcing; the
# functions set bench_state, bidder_pid, bidder_port and bidder_log for them.

bench_binary="$here/build/release/src/server/tavelund-dsp"
bench_hz=$(getconf CLK_TCK)

# Incremental, so the measured binary is always the current source.
bench_build_release() {
  "$here/scripts/build.sh" release tavelund-dsp >/dev/null
}

# bench_request25_option SCRIPT ARGS...: sets request25 from `--openrtb25 FILE` (default the sample banner
# request); any other argument prints the script's usage (its header comment) and exits 2.
bench_request25_option() {
  local script=$1
  shift
  request25="$here/db/samples/banner_request_25.json"
  while [ $# -gt 0 ]; do
    case "$1" in
      --openrtb25) request25=$2; shift 2 ;;
      *) sed -n '2,/^set -euo/p' "$script" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
    esac
  done
  [ -r "$request25" ] || { echo "cannot read $request25" >&2; exit 2; }
}

bench_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool missing: run scripts/install-deps.sh" >&2; exit 1; }
  done
}

bench_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null ||
    node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'
}

# --- stores ------------------------------------------------------------------------------------------

# bench_start_stores STATE: fresh local stores in STATE with the demo data; the MongoDB test server counts
# its messages (mongo_counters.mjs) and, with QV_BENCH_MONGO_RECORDS set, writes its response records' notice
# counters on demand (mongo_notice_state.mjs). Writes STATE/bench-env, the settings the bidder is started with.
# A whole run stores about 1.3 GB of records, kept in files under TMPDIR: with the test server's usual
# 512 MB limit it would drop the current collections part way through a measurement, and the forced full
# collection and the drop would show in its latency as a stall no real MongoDB has.
bench_start_stores() {
  local state=$1
  QV_MONGO_MAX_HEAP_MB="${QV_MONGO_MAX_HEAP_MB:-2048}" \
    NODE_OPTIONS="--import=$here/bench/server/mongo_counters.mjs --import=$here/bench/server/mongo_notice_state.mjs" \
    QV_BENCH_MONGO_COUNTS="$state/mongo-counts" \
    "$here/scripts/services.sh" start "$state" >/dev/null
  # shellcheck disable=SC1091
  source "$state/env"
  bench_sql <"$here/db/demo.sql"
  { printf 'export QV_NOTICE_SECRET=bench-secret\n'; cat "$state/env"; } >"$state/bench-env"
  bench_state=$state
}

# bench_sql [MARIADB_OPTION...]: the mariadb client as the bidder's user on its database in the local stores.
bench_sql() {
  MYSQL_PWD="$QV_MYSQL_PASSWORD" mariadb --no-defaults --socket="$QV_MYSQL_SOCKET" --user="$QV_MYSQL_USER" \
    "$@" "$QV_MYSQL_DATABASE"
}

bench_stop_stores() {
  if [ -n "${bench_state:-}" ]; then
    "$here/scripts/services.sh" stop "$bench_state" >/dev/null || echo "note: the stores in $bench_state did not stop" >&2
  fi
  bench_state=""
}

bench_store_pid() { cat "$bench_state/$1.pid"; }

# --- the bidder --------------------------------------------------------------------------------------

# bench_start_bidder [ENV_FILE]: the release bidder on a free loopback port with a fresh certificate and
# workspace under $bench_work; sets bidder_pid, bidder_port and bidder_log (the process log).
# BENCH_IO_THREADS (default 1) sets its I/O threads, so per-request figures are per I/O core.
bench_start_bidder() {
  local env_file=${1:-}
  mkdir -p "$bench_work/ws/log"
  [ -f "$bench_work/cert/cert.pem" ] || "$here/scripts/make-cert.sh" "$bench_work/cert" >/dev/null
  bidder_port=$(bench_free_port)
  bidder_log="$bench_work/ws/log/dspdefault.log"
  (
    # shellcheck disable=SC1090
    [ -n "$env_file" ] && source "$env_file"
    export QV_NOTICE_SECRET="${QV_NOTICE_SECRET:-bench-notice-secret}"
    export QV_WORKSPACE="$bench_work/ws" QV_LISTEN_HOST=127.0.0.1 QV_LISTEN_PORT="$bidder_port"
    export QV_CERT_FILE="$bench_work/cert/cert.pem" QV_KEY_FILE="$bench_work/cert/key.pem"
    export QV_IO_THREADS="${BENCH_IO_THREADS:-1}"
    exec "$bench_binary"
  ) >"$bench_work/server.out" 2>"$bench_work/server.err" &
  bidder_pid=$!
  local _
  for _ in $(seq 200); do grep -q "Server started" "$bench_work/server.err" 2>/dev/null && return 0; sleep 0.05; done
  cat "$bench_work/server.err" >&2
  return 1
}

# bench_cleanup: the end of every script's run, whatever state it reached: the bidder and the stores stopped and
# the scratch folder removed. A script with load processes of its own stops them first, then calls this.
bench_cleanup() {
  set +e # every step runs, whatever the one before returned
  bench_stop_bidder
  bench_stop_stores
  rm -rf "$bench_work"
}

# Its exit status is not this script's: a failed wait must not end a clean-up run under set -e.
bench_stop_bidder() {
  if [ -n "${bidder_pid:-}" ]; then
    kill "$bidder_pid" 2>/dev/null || true
    wait "$bidder_pid" 2>/dev/null || true
  fi
  bidder_pid=""
}

# --- CPU per thread ----------------------------------------------------------------------------------

# bench_threads PID: one line per live thread, "tid name ns" (CPU time in nanoseconds from schedstat; the
# thread name with blanks as "_"), then "process - ns" from the process's tick counter, which also holds
# the time of threads that have ended.
bench_threads() {
  local pid=$1
  grep -H '' /proc/"$pid"/task/*/stat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk -v hz="$bench_hz" '
    {
      split($0, path, "/"); tid = path[5]; file = substr(path[6], 1, index(path[6], ":") - 1)
      line = substr($0, index($0, ":") + 1)
      if (file == "schedstat") { split(line, f, " "); ns[tid] = f[1]; next }
      name = substr(line, index(line, "(") + 1); name = substr(name, 1, match(name, /\) [A-Za-z] /) - 1)
      gsub(/ /, "_", name); names[tid] = name
    }
    END { for (tid in ns) if (tid in names) print tid, names[tid], ns[tid] }'
  local stat
  stat=$(cat "/proc/$pid/stat")
  stat=${stat##*) }
  echo "$stat" | awk -v hz="$bench_hz" '{ printf "process - %.0f\n", ($12 + $13) * 1e9 / hz }'
}

# bench_cpu_split PID BEFORE AFTER COUNT [IDLE SECONDS]: "total group=us/threads/busiest_us ..." in
# microseconds per COUNT (requests, or seconds for an idle reading), grouped by thread name; the process's
# first thread is its own group "main". Threads that ended between the two readings are estimated from the
# tick counter ("ended"). IDLE, a split taken per second while nothing was sent, is taken off each group
# for SECONDS.
bench_cpu_split() {
  local pid=$1 before=$2 after=$3 count=$4 idle=${5:-} seconds=${6:-0}
  awk -v pid="$pid" -v n="$count" -v idle="$idle" -v secs="$seconds" '
    BEGIN {
      k = split(idle, parts, " ")
      for (i = 2; i <= k; i++) { split(parts[i], kv, "[=/]"); base[kv[1]] = kv[2] * 1000 }
    }
    FNR == NR { if ($1 != "process") was[$1] = $3; else proc0 = $3; next }
    $1 == "process" { proc1 = $3; next }
    {
      d = $3 - ($1 in was ? was[$1] : 0)
      g = ($1 == pid) ? "main" : $2
      sub(/-[0-9]+$/, "", g)  # numbered threads of one kind (qv-work-0, qv-work-1, ...) form one group
      cpu[g] += d; threads[g]++; if (d > top[g]) top[g] = d
      sum += d; seen[$1] = 1
    }
    END {
      ended = 0
      for (t in was) if (!(t in seen)) gone = 1
      if (gone && proc1 - proc0 > sum) ended = proc1 - proc0 - sum
      total = ended
      out = ""
      for (g in cpu) {
        c = cpu[g] - base[g] * secs
        if (c < 0) c = 0
        total += c
        out = out sprintf(" %s=%.2f/%d/%.2f", g, c / n / 1000, threads[g], (top[g] < c ? top[g] : c) / n / 1000)
      }
      if (ended > 0) out = out sprintf(" ended=%.2f/0/0", ended / n / 1000)
      printf "%.2f%s\n", total / n / 1000, out
    }' "$before" "$after"
}

# --- the stores own counters ------------------------------------------------------------------------------

# MariaDB: client commands from SHOW GLOBAL STATUS. Questions counts every client statement and
# COM_STMT_EXECUTE; prepare, close and reset of statements are counted apart.
bench_mysql_status() {
  mariadb --no-defaults -N -B --socket="$QV_MYSQL_SOCKET" --user=root -e 'SHOW GLOBAL STATUS' |
    awk '$1 ~ /^(Questions|Connections|Com_stmt_(prepare|execute|close|reset|fetch|send_long_data))$/ {
      print "mysql", $1, $2 }'
}

# Redis: calls per command from INFO commandstats, without the INFO calls that read them, and the replies
# written (one write per round trip, however many commands a pipeline held).
bench_redis_status() {
  redis-cli -h 127.0.0.1 -p "$QV_REDIS_PORT" info all | tr -d '\r' | awk -F'[_:=,]' '
    /^cmdstat_/ && $2 != "info" { print "redis", $2, $4 }
    /^total_writes_processed:/ { print "redisio writes", $NF }'
}

# MongoDB test server: messages per command and documents per collection (mongo_counters.mjs), written
# by the server on SIGUSR2.
bench_mongo_status() {
  local file="$bench_state/mongo-counts" pid seq=0 _
  pid=$(bench_store_pid mongo)
  [ -f "$file" ] && seq=$(awk '$1 == "seq" { print $2 }' "$file")
  kill -USR2 "$pid"
  for _ in $(seq 200); do
    [ -f "$file" ] && [ "$(awk '$1 == "seq" { print $2 }' "$file")" != "$seq" ] && break
    sleep 0.01
  done
  awk '$1 == "msg" { print "mongo", $2, $3 } $1 == "docs" { print "mongodocs", $2, $3 }
    $1 == "oneway" { print "mongoio", "oneway", $2 }' "$file"
}

# bench_mongo_records OUT: the notice counters of every response record in the MongoDB test server, one JSON line
# each (mongo_notice_state.mjs; the stores must have been started with QV_BENCH_MONGO_RECORDS set). Leaves the
# server stopped (SIGSTOP) holding exactly what OUT says: the caller sends it SIGCONT, or SIGKILL.
bench_mongo_records() {
  local out=$1 pid _
  pid=$(bench_store_pid mongo)
  rm -f "$QV_BENCH_MONGO_RECORDS"
  kill -HUP "$pid"
  for _ in $(seq 3000); do
    [ -f "$QV_BENCH_MONGO_RECORDS" ] && [ "$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null)" = T ] && break
    sleep 0.01
  done
  [ -f "$QV_BENCH_MONGO_RECORDS" ] || { echo "the MongoDB test server wrote no records within 30 s" >&2; return 1; }
  mv "$QV_BENCH_MONGO_RECORDS" "$out"
}

# bench_price_rows OUT: the price table's rows per bid and impression id, "bidid TAB impid TAB rows" a line.
bench_price_rows() {
  bench_sql -N -B -e 'SELECT bidid, impid, COUNT(*) FROM rv_qorv_data_dsp_prices GROUP BY bidid, impid' >"$1"
}

bench_store_counters() {
  bench_mysql_status
  bench_redis_status
  bench_mongo_status
}

# This script's own reads of the counters add to them (MariaDB: the SHOW and the client's closing in
# Questions; Redis: the INFO reply); measured once with two readings in a row.
bench_calibrate_counters() {
  bench_mysql_status >"$bench_work/calibrate0"
  bench_redis_status >>"$bench_work/calibrate0"
  bench_mysql_status >"$bench_work/calibrate1"
  bench_redis_status >>"$bench_work/calibrate1"
  read -r bench_mysql_own bench_redis_own < <(awk 'FNR == NR { was[$1 " " $2] = $3; next }
    { d[$1 " " $2] = $3 - was[$1 " " $2] } END { print d["mysql Questions"] + 0, d["redisio writes"] + 0 }' \
    "$bench_work/calibrate0" "$bench_work/calibrate1")
}

# bench_round_trips BEFORE AFTER REQUESTS: per request, "MariaDB N (detail) | Redis N (detail) | MongoDB N
# (detail); records/req ...". MariaDB: statements and executes (Questions, less this script's own reads)
# plus prepares and resets of statements (a close has no reply: detail only); Redis: replies written, with
# the command calls as detail; MongoDB: messages that wait for a reply. Details under 0.005 per request are
# left out.
bench_round_trips() {
  awk -v n="$3" -v own="${bench_mysql_own:-0}" -v own_redis="${bench_redis_own:-0}" '
    FNR == NR { was[$1 " " $2] = $3; next }
    {
      key = $1 " " $2
      d[key] = $3 - was[key]
      if (!(key in listed)) { listed[key] = 1; order[++k] = key }
    }
    function detail(store,   i, p, s, name) {
      s = ""
      for (i = 1; i <= k; i++) {
        split(order[i], p, " ")
        if (p[1] != store || d[order[i]] / n < 0.005) continue
        name = p[2]
        if (store == "mysql") {
          if (name == "Questions") continue
          sub(/^Com_stmt_/, "", name); name = tolower(name)
          if (name == "close") name = "one-way close"
        }
        s = s sprintf("%s%s %.2f", s == "" ? "" : ", ", name, d[order[i]] / n)
      }
      return s == "" ? "" : " (" s ")"
    }
    function total(store,   i, p, t) {
      for (i = 1; i <= k; i++) { split(order[i], p, " "); if (p[1] == store) t += d[order[i]] }
      return t
    }
    END {
      q = d["mysql Questions"] - own
      d["mysql query"] = q - d["mysql Com_stmt_execute"]; order[++k] = "mysql query"
      mysql = q + d["mysql Com_stmt_prepare"] + d["mysql Com_stmt_reset"]
      oneway = d["mongoio oneway"]
      records = detail("mongodocs")
      gsub(/^ \(|\)$/, "", records)
      printf "MariaDB %.2f%s | Redis %.2f%s | MongoDB %.2f%s; records/req: %s\n", mysql / n, detail("mysql"),
        (d["redisio writes"] - own_redis) / n, detail("redis"), (total("mongo") - oneway) / n,
        detail("mongo") (oneway / n < 0.005 ? "" : sprintf(" and %.2f sent without reply", oneway / n)),
        (records == "" ? "none" : records)
    }' "$1" "$2"
}

# --- latency -----------------------------------------------------------------------------------------------

# bench_percentiles LOG: "count p50_ms p99_ms max_ms" of the answered requests (status > 0) of an h2load log.
bench_percentiles() {
  awk '$2 > 0 { print $3 }' "$1" | sort -n | awk '
    function rank(p,   r) { r = int(NR * p); if (r < NR * p) r++; return r < 1 ? 1 : r }
    { lat[NR] = $1 }
    END {
      if (NR == 0) { print "0 0 0 0"; exit }
      i50 = rank(0.50); i99 = rank(0.99)
      printf "%d %.3f %.3f %.3f\n", NR, lat[i50] / 1000, lat[i99] / 1000, lat[NR] / 1000
    }'
}
