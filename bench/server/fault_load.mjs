#!/usr/bin/env node
// Steady load for the fault run (fault_run.sh), and its report.
//
//   node fault_load.mjs run URL BODY_FILE RATE PROTOCOLS LOG [TIMEOUT_MS]
//     Sends POST URL with the body at RATE requests per second on each of PROTOCOLS ("h2,h1"), on an open
//     schedule: a request goes out at its time whether or not earlier ones have been answered, as an exchange
//     sends them (HTTP/2 on 4 connections; HTTP/1.1 on up to 64 keep-alive connections, opened as earlier
//     ones are busy). Latency counts from the scheduled time. Runs until SIGTERM, then waits up to TIMEOUT_MS (default 30000) for the answers still
//     due and writes LOG, one line per request: "protocol scheduled_ms outcome latency_ms lag_ms", where lag is
//     how late this process sent it (a busy machine can hold its clock back), and outcome is
//     bid (a seat bid), nbrN (no bid, reason N), s204 (empty answer), sNNN (any other status), error (the
//     connection failed), timeout (no answer within TIMEOUT_MS) or unanswered (still open at the end).
//     Prints "started" on stdout once both protocols are connected. LOAD_HEADERS in the environment ("name: value"
//     pairs joined by "|") adds headers to every request. LOAD_NOTICES=FILE sends the notices of every answer with
//     a bid as the exchange would (fault_notices.mjs), each until it is answered 2xx or, after the answers still
//     due at the end, for LOAD_NOTICE_DEADLINE_MS more (default 30000), and then writes their log to FILE.
//
//   node fault_load.mjs report LOG PHASES
//     PHASES holds "ms label" lines, each starting a phase that lasts until the next line; "ms @restart
//     NAME", "ms @ready NAME" and "ms @end" lines mark a store's restart, its first answer afterwards, and
//     the end. Prints per phase and protocol: requests sent and answered, the outcome mix, p50/p99/max latency
//     of the answers; per restart: the time until the store answered and until each protocol had a bid again
//     (the first bid among the requests sent after the restart, counted to its answer).
import fs from 'node:fs';
import http2 from 'node:http2';
import https from 'node:https';

import { NoticeSender } from './fault_notices.mjs';

function outcomeOf(status, body) {
  if (status !== 200) return `s${status}`;
  try {
    const answer = JSON.parse(body);
    if (Array.isArray(answer.seatbid) && answer.seatbid.length > 0) return 'bid';
    if (answer.nbr !== undefined) return `nbr${answer.nbr}`;
  } catch {
    // an answer that is not JSON is reported by its status alone
  }
  return 's200';
}

// Both senders: send({ method, path, headers, body }, done) calls done(status, text) once, with status 0 when the
// connection failed, and returns a function that abandons the request.
function once(done) {
  let called = false;
  return (status, text) => {
    if (called) return;
    called = true;
    done(status, text);
  };
}

class Http2Sender {
  constructor(url) {
    this.origin = url.origin;
    this.sessions = [];
    this.next = 0;
  }

  session() {
    // A few connections, as an exchange keeps; one that failed is replaced on its next turn.
    const i = this.next++ % 4;
    let s = this.sessions[i];
    if (!s || s.closed || s.destroyed) {
      s = http2.connect(this.origin, { rejectUnauthorized: false });
      s.on('error', () => {});
      this.sessions[i] = s;
    }
    return s;
  }

  send({ method, path, headers, body }, callback) {
    const done = once(callback);
    let stream;
    try {
      stream = this.session().request({ ':method': method, ':path': path, ...headers });
    } catch {
      done(0, '');
      return () => {};
    }
    let status = 0;
    const chunks = [];
    const text = () => Buffer.concat(chunks).toString();
    stream.on('response', (h) => { status = h[':status']; });
    stream.on('data', (c) => chunks.push(c));
    stream.on('end', () => done(status, text()));
    stream.on('error', () => done(0, ''));
    stream.on('close', () => done(status, text()));
    stream.end(body);
    return () => stream.close(http2.constants.NGHTTP2_CANCEL);
  }

  close() { for (const s of this.sessions) s?.close(); }
}

class Http1Sender {
  constructor(url) {
    this.origin = url.origin;
    // An exchange keeps a bounded pool: requests beyond it wait for a free connection (and that wait counts).
    this.agent = new https.Agent({ keepAlive: true, maxSockets: 64, rejectUnauthorized: false });
  }

  send({ method, path, headers, body }, callback) {
    const done = once(callback);
    const req = https.request(new URL(path, this.origin), { method, agent: this.agent, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => done(res.statusCode, Buffer.concat(chunks).toString()));
      res.on('error', () => done(0, ''));
    });
    req.on('error', () => done(0, ''));
    req.end(body);
    return () => req.destroy();
  }

  close() { this.agent.destroy(); }
}

async function run([urlText, bodyFile, rateText, protocolsText, logFile, timeoutText]) {
  const url = new URL(urlText);
  const body = fs.readFileSync(bodyFile);
  const rate = Number(rateText);
  const timeoutMs = Number(timeoutText ?? 30000);
  const headers = { 'content-type': 'application/json', 'content-length': String(body.length) };
  // LOAD_HEADERS adds headers to every request: "name: value" pairs joined by "|".
  for (const pair of (process.env.LOAD_HEADERS ?? '').split('|').filter(Boolean)) {
    const colon = pair.indexOf(':');
    headers[pair.slice(0, colon).trim().toLowerCase()] = pair.slice(colon + 1).trim();
  }
  const bidRequest = { method: 'POST', path: url.pathname + url.search, headers, body };
  const senders = protocolsText.split(',').map((p) => [p, p === 'h1' ? new Http1Sender(url) : new Http2Sender(url)]);
  const noticeLog = process.env.LOAD_NOTICES;
  const notices = noticeLog ? new NoticeSender(timeoutMs) : null;
  const rows = [];
  let open = 0;

  // Sends one bid request; `done(outcome)` once. The notices of a bid follow its answer.
  const bidOnce = (protocol, sender, done) => sender.send(bidRequest, (status, text) => {
    const outcome = status ? outcomeOf(status, text) : 'error';
    if (outcome === 'bid') notices?.answered(protocol, sender, text);
    done(outcome);
  });

  const fire = (protocol, sender, at) => {
    const row = [protocol, at, 'unanswered', 0, performance.timeOrigin + performance.now() - at];
    rows.push(row);
    open += 1;
    let finished = false;
    let timer = null;
    const done = (outcome) => {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      open -= 1;
      row[2] = outcome;
      row[3] = performance.timeOrigin + performance.now() - at;
    };
    const cancel = bidOnce(protocol, sender, done);
    if (!finished) timer = setTimeout(() => { done('timeout'); cancel(); }, Math.max(1, at + timeoutMs - Date.now()));
  };

  // A few requests per protocol before the clock starts, so connecting and the bidder's first store connections
  // are not measured as the steady state.
  const warm = senders.flatMap(([protocol, sender]) =>
    Array.from({ length: 20 }, () => new Promise((resolve) => bidOnce(protocol, sender, resolve))));
  await Promise.all(warm);
  console.log('started');

  const start = performance.timeOrigin + performance.now();
  let sent = 0;
  let stopping = false;
  const tick = () => {
    const now = performance.timeOrigin + performance.now();
    const due = Math.floor(((now - start) / 1000) * rate);
    for (; sent < due; sent += 1) {
      const at = start + (sent * 1000) / rate;
      for (const [protocol, sender] of senders) fire(protocol, sender, at);
    }
  };
  const clock = setInterval(tick, 2);

  const stop = () => {
    if (stopping) return;
    stopping = true;
    clearInterval(clock);
    const deadline = Date.now() + timeoutMs + 1000;
    const finish = async () => {
      if (open > 0 && Date.now() < deadline) {
        setTimeout(finish, 50);
        return;
      }
      const lines = rows.map((r) => `${r[0]} ${r[1].toFixed(3)} ${r[2]} ${r[3].toFixed(3)} ${r[4].toFixed(3)}`);
      fs.writeFileSync(logFile, `${lines.join('\n')}\n`);
      if (notices) {
        await notices.finish(Date.now() + Number(process.env.LOAD_NOTICE_DEADLINE_MS ?? 30000));
        notices.write(noticeLog);
      }
      for (const [, sender] of senders) sender.close();
      process.exit(0);
    };
    finish();
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  // A fault in one request's handling must not end the run (and lose the log).
  process.on('uncaughtException', (err) => console.error(`fault_load: ${err.stack || err}`));
}

function percentile(sorted, p) {
  if (sorted.length === 0) return 0;
  return sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * p) - 1)];
}

function report([logFile, phasesFile]) {
  const rows = fs.readFileSync(logFile, 'utf8').trim().split('\n').filter(Boolean).map((line) => {
    const [protocol, at, outcome, latency, lag] = line.split(' ');
    return { protocol, at: Number(at), outcome, latency: Number(latency), lag: Number(lag) };
  });
  const phases = [];
  const marks = [];
  for (const line of fs.readFileSync(phasesFile, 'utf8').trim().split('\n')) {
    const space = line.indexOf(' ');
    const ms = Number(line.slice(0, space));
    const label = line.slice(space + 1);
    if (label.startsWith('@')) marks.push({ ms, label }); else phases.push({ ms, label });
  }
  const end = marks.find((m) => m.label === '@end')?.ms ?? Infinity;
  const protocols = [...new Set(rows.map((r) => r.protocol))];

  const fmt = (x) => x.toFixed(1);
  const header = ['phase', 'proto', 'sent', 'answered', 'p50 ms', 'p99 ms', 'max ms', 'outcomes'];
  let lag = 0;
  const lines = [header];
  phases.forEach((phase, i) => {
    const until = i + 1 < phases.length ? phases[i + 1].ms : end;
    for (const protocol of protocols) {
      const mine = rows.filter((r) => r.protocol === protocol && r.at >= phase.ms && r.at < until);
      const answered = mine.filter((r) => r.outcome === 'bid' || /^(nbr|s)\d/.test(r.outcome));
      for (const r of mine) lag = Math.max(lag, r.lag);
      const latencies = answered.map((r) => r.latency).sort((a, b) => a - b);
      const mix = new Map();
      for (const r of mine) mix.set(r.outcome, (mix.get(r.outcome) ?? 0) + 1);
      const outcomes = [...mix].sort((a, b) => b[1] - a[1]).map(([k, n]) => `${k} ${n}`).join(', ');
      lines.push([phase.label, protocol, String(mine.length), String(answered.length),
        fmt(percentile(latencies, 0.5)), fmt(percentile(latencies, 0.99)), fmt(latencies.at(-1) ?? 0), outcomes]);
    }
  });
  const widths = header.map((_, c) => Math.max(...lines.map((l) => l[c].length)));
  for (const l of lines) {
    console.log(l.map((cell, c) => (c === 0 || c === l.length - 1 ? cell.padEnd(widths[c]) : cell.padStart(widths[c])))
      .join('  ').trimEnd());
  }

  if (lag > 50) {
    console.log(`note: the load was sent up to ${fmt(lag)} ms late (a busy machine); latency counts from the planned`,
      'time');
  }
  console.log('');
  for (const mark of marks.filter((m) => m.label.startsWith('@restart '))) {
    const name = mark.label.slice('@restart '.length);
    const ready = marks.find((m) => m.label === `@ready ${name}` && m.ms >= mark.ms);
    const after = (ms) => `${((ms - mark.ms) / 1000).toFixed(2)} s`;
    const parts = [`${name}: store answering ${ready ? after(ready.ms) : 'never'} after the restart`];
    for (const protocol of protocols) {
      const first = rows.filter((r) => r.protocol === protocol && r.at >= mark.ms && r.outcome === 'bid')
        .reduce((best, r) => (best && best.at + best.latency <= r.at + r.latency ? best : r), null);
      parts.push(`${protocol} bids again after ${first ? after(first.at + first.latency) : 'never'}`);
    }
    console.log(parts.join(', '));
  }
}

const [mode, ...args] = process.argv.slice(2);
if (mode === 'run') await run(args);
else if (mode === 'report') report(args);
else {
  console.error('usage: fault_load.mjs run URL BODY_FILE RATE PROTOCOLS LOG [TIMEOUT_MS] | report LOG PHASES');
  process.exit(2);
}
