#!/usr/bin/env bash
# Floods the server with connections and prints its resident memory before, during and after: TLS clients that
# each make one request and stay connected, plus TCP connections that never start TLS. Then all close, and the
# memory 1, 3 and 10 seconds later shows what went back to the system. Also prints whether a new client is
# served during the flood (turned away when the flood is larger than FLOOD_CAP) and after it.
#
# Usage: bench/server/connection_flood.sh
# Environment (all optional):
#   FLOOD_TLS=3000  FLOOD_IDLE=3000   (TLS clients with one request each; silent TCP connections)
#   FLOOD_CAP=                        (QV_MAX_CONNECTIONS for the server; default: the server's own)
#   FLOOD_BINARY=<server binary>      (default: the release build, built incrementally)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
binary="${FLOOD_BINARY:-}"
if [ -z "$binary" ]; then
  binary="$here/build/release/src/server/tavelund-dsp"
  "$here/scripts/build.sh" release tavelund-dsp >/dev/null
fi
tls_clients="${FLOOD_TLS:-3000}"
idle_clients="${FLOOD_IDLE:-3000}"

work="$(mktemp -d /tmp/qv-flood-XXXXXX)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -n "$(ulimit -Hn)"

mkdir -p "$work/ws/log"
"$here/scripts/make-cert.sh" "$work/cert" >/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
(
  export QV_NOTICE_SECRET=flood-notice-secret QV_WORKSPACE="$work/ws" QV_LISTEN_HOST=127.0.0.1 QV_LISTEN_PORT="$port"
  export QV_CERT_FILE="$work/cert/cert.pem" QV_KEY_FILE="$work/cert/key.pem"
  [ -n "${FLOOD_CAP:-}" ] && export QV_MAX_CONNECTIONS="$FLOOD_CAP"
  exec "$binary"
) 2>"$work/server.err" >/dev/null &
server_pid=$!
for _ in $(seq 200); do grep -q "Server started" "$work/server.err" 2>/dev/null && break; sleep 0.05; done
grep -q "Server started" "$work/server.err" || { cat "$work/server.err" >&2; exit 1; }

SERVER_PID="$server_pid" PORT="$port" TLS_CLIENTS="$tls_clients" IDLE_CLIENTS="$idle_clients" python3 - <<'PY'
import os, socket, ssl, time

pid, port = os.environ["SERVER_PID"], int(os.environ["PORT"])

def memory():
    """Resident and anonymous resident memory in MB (the rest is code and files mapped in)."""
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            name, _, value = line.partition(":")
            fields[name] = int(value.split()[0]) / 1024 if value.strip().endswith("kB") else 0
    return fields["VmRSS"], fields["RssAnon"]

def show(rss_anon):
    return f"{rss_anon[0]:.1f} MB resident, {rss_anon[1]:.1f} MB of it heap and stacks"

context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
context.set_alpn_protocols(["http/1.1"])

def served():
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as raw:
            with context.wrap_socket(raw) as tls:
                tls.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
                return tls.recv(64).startswith(b"HTTP/1.1 200")
    except OSError:
        return False

print(f"server: pid {pid}, port {port}")
for _ in range(20):  # every code path of a request once, so that "before" is a server that has served
    served()
time.sleep(1)
before = memory()
print(f"before: {show(before)}")

held, idle, refused = [], [], 0
start = time.time()
for _ in range(int(os.environ["TLS_CLIENTS"])):
    try:
        tls = context.wrap_socket(socket.create_connection(("127.0.0.1", port), timeout=5))
        tls.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
        tls.recv(4096)
        held.append(tls)
    except OSError:
        refused += 1
for _ in range(int(os.environ["IDLE_CLIENTS"])):
    try:
        idle.append(socket.create_connection(("127.0.0.1", port), timeout=5))
    except OSError:
        refused += 1
time.sleep(0.5)
print(f"flood: {len(held)} TLS clients and {len(idle)} silent connections open, {refused} failed, "
      f"in {time.time() - start:.1f} s; {show(memory())}; a new client served: {served()}")

for s in held + idle:
    s.close()
for wait in (1, 2, 7):
    time.sleep(wait)
    after = memory()
    print(f"after: all closed, {show(after)} ({100 * (after[0] - before[0]) / before[0]:+.0f} % resident, "
          f"{100 * (after[1] - before[1]) / before[1]:+.0f} % heap against before)")
print(f"a new client served: {served()}")
PY
