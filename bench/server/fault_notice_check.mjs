#!/usr/bin/env node
// The fault run's check of notices and records (fault_run.sh with FAULT_NOTICES=1): what the load saw answered
// and acknowledged, against what the stores hold.
//
//   node fault_notice_check.mjs NOTICE_LOG PRICE_ROWS MONGO_RECORDS...
//     NOTICE_LOG is the load's notice log (fault_notices.mjs); PRICE_ROWS the price table's rows per bid and
//     impression id ("bidid TAB impid TAB rows"); each MONGO_RECORDS file the response records' notice counters
//     (mongo_notice_state.mjs) of one life of the MongoDB test server, which keeps nothing across a restart: read
//     just before each kill, the last one at the end. A record's counters are summed over the lives it is in.
//
// Prints per kind of record: expected (the bids answered, the notices acknowledged), found, missing (expected and
// not found) and doubled (found more often than sent); then how the notices went: retries, 503 answers, and
// those without a final answer by the deadline.
import fs from 'node:fs';

const lines = (file) => fs.readFileSync(file, 'utf8').split('\n').filter(Boolean);
const hexOf = (bidid) => bidid.slice(2, 26); // "25" or "30", the record's object id, "_", the stamp
const add = (map, key, n = 1) => map.set(key, (map.get(key) ?? 0) + n);

function readLoad(file) {
  const answered = new Set();
  const notices = [];
  for (const line of lines(file)) {
    const f = line.split(' ');
    if (f[0] === 'answer') answered.add(f[2]);
    if (f[0] !== 'notice') continue;
    const [, kind, protocol, bidid, impid, price, sends, s503, errors, timeouts, outcome] = f;
    notices.push({
      kind, protocol, bidid, impid: decodeURIComponent(impid), price: Number(price), sends: Number(sends),
      s503: Number(s503), errors: Number(errors), timeouts: Number(timeouts), outcome,
    });
  }
  return { answered, notices };
}

// Object id -> { win, loss, lives, inLast }: the counters summed over the server's lives.
function readRecords(files) {
  const records = new Map();
  files.forEach((file, life) => {
    for (const line of lines(file)) {
      const r = JSON.parse(line);
      const merged = records.get(r.id) ?? { win: 0, loss: 0, lives: 0, inLast: false };
      merged.win += r.win;
      merged.loss += r.loss;
      merged.lives += 1;
      merged.inLast ||= life === files.length - 1;
      records.set(r.id, merged);
    }
  });
  return records;
}

function readPriceRows(file) {
  const rows = new Map();
  for (const line of lines(file)) {
    const [bidid, impid, n] = line.split('\t');
    rows.set(`${bidid}\t${impid}`, Number(n));
  }
  return rows;
}

// Distinct bid and impression ids of the notices of `kind`: every one sent, and those acknowledged.
function noticeKeys(notices, kind) {
  const sent = new Set();
  const acked = new Set();
  for (const n of notices.filter((x) => x.kind === kind)) {
    const key = `${n.bidid}\t${n.impid}`;
    sent.add(key);
    if (n.outcome === 'ack') acked.add(key);
  }
  return { sent, acked };
}

// The record counter `counter` against the notices of `kind`, bid by bid: expected counts the acknowledged ones,
// missing what a bid's counter falls short of them, doubled what it holds beyond the notices sent (one sent and
// counted whose answer never came back is neither).
function counted(keys, records, counter) {
  const perBid = new Map(); // object id -> { sent, acked }
  const tally = (set, field) => {
    for (const key of set) {
      const id = hexOf(key.slice(0, key.indexOf('\t')));
      const bid = perBid.get(id) ?? { sent: 0, acked: 0 };
      bid[field] += 1;
      perBid.set(id, bid);
    }
  };
  tally(keys.sent, 'sent');
  tally(keys.acked, 'acked');
  const row = { expected: 0, found: 0, missing: 0, doubled: 0 };
  for (const [id, bid] of perBid) {
    const n = records.get(id)?.[counter] ?? 0;
    row.expected += bid.acked;
    row.found += n;
    row.missing += Math.max(0, bid.acked - n);
    row.doubled += Math.max(0, n - bid.sent);
  }
  for (const [id, record] of records) {
    if (!perBid.has(id) && record[counter] > 0) {
      row.found += record[counter];
      row.doubled += record[counter];
    }
  }
  return row;
}

// The price rows against the billing notices: one row per acknowledged bid and impression id.
function priceRowCounts(keys, rows) {
  const missing = [...keys.acked].filter((key) => !rows.has(key)).length;
  let all = 0;
  let beyondOne = 0;
  let unsent = 0;
  for (const [key, n] of rows) {
    all += n;
    beyondOne += keys.sent.has(key) ? n - 1 : n;
    if (!keys.sent.has(key)) unsent += 1;
  }
  return [
    { what: 'price rows, COUNT(*)', expected: keys.acked.size, found: all, missing, doubled: beyondOne },
    { what: 'price rows, COUNT(DISTINCT bidid, impid)', expected: keys.acked.size, found: rows.size, missing,
      doubled: unsent },
  ];
}

function recordCounts(answered, records) {
  const ids = [...answered].map(hexOf);
  const found = ids.filter((id) => records.has(id));
  return {
    what: 'response records (bids answered)', expected: ids.length, found: found.length,
    missing: ids.length - found.length, doubled: found.filter((id) => records.get(id).lives > 1).length,
  };
}

function printTable(rows) {
  const header = ['records and counters', 'expected', 'found', 'missing', 'doubled'];
  const cells = [header, ...rows.map((r) => [r.what, r.expected, r.found, r.missing, r.doubled].map(String))];
  const widths = header.map((_, c) => Math.max(...cells.map((l) => l[c].length)));
  for (const l of cells) console.log(l.map((cell, c) => (c === 0 ? cell.padEnd(widths[c]) : cell.padStart(widths[c]))).join('  '));
}

function printNotices(notices, records) {
  const sum = (field, list = notices) => list.reduce((t, n) => t + n[field], 0);
  const of = (kind) => notices.filter((n) => n.kind === kind).length;
  const acked = notices.filter((n) => n.outcome === 'ack');
  const retried = notices.filter((n) => n.sends > 1);
  const unsettled = notices.filter((n) => n.outcome === 'unsettled');
  const wiped = unsettled.filter((n) => records.has(hexOf(n.bidid)) && !records.get(hexOf(n.bidid)).inLast);
  const refused = new Map();
  for (const n of notices.filter((x) => /^s\d+$/.test(x.outcome))) add(refused, n.outcome);
  console.log(`notices sent: ${notices.length} (billing ${of('billing')}, loss ${of('loss')}), acknowledged ` +
    `${acked.length}; sent more than once: ${retried.length} (${sum('sends', retried) - retried.length} resends ` +
    `after ${sum('s503')} answers 503, ${sum('errors')} failed connections, ${sum('timeouts')} time-outs)`);
  const finals = [...refused].map(([status, n]) => `${status} ${n}`).join(', ');
  console.log(`no 2xx by the deadline: ${unsettled.length}` +
    (wiped.length ? ` (${wiped.length} of a bid whose record went with a killed MongoDB test server)` : '') +
    `; other final answers: ${finals || 'none'}`);
}

function main([noticeLog, priceFile, ...mongoFiles]) {
  if (!noticeLog || !priceFile || mongoFiles.length === 0) {
    console.error('usage: fault_notice_check.mjs NOTICE_LOG PRICE_ROWS MONGO_RECORDS...');
    process.exit(2);
  }
  const { answered, notices } = readLoad(noticeLog);
  const records = readRecords(mongoFiles);
  if (mongoFiles.length > 1) {
    console.log(`response records read from ${mongoFiles.length} lives of the MongoDB test server (before each ` +
      `kill, then at the end): ${mongoFiles.map((file) => lines(file).length).join(', ')}`);
  }
  const billing = noticeKeys(notices, 'billing');
  const loss = noticeKeys(notices, 'loss');
  printTable([
    recordCounts(answered, records),
    { what: 'billing notices counted (win_notice)', ...counted(billing, records, 'win') },
    ...priceRowCounts(billing, readPriceRows(priceFile)),
    { what: 'loss notices counted (loss_notice)', ...counted(loss, records, 'loss') },
  ]);
  printNotices(notices, records);
}

main(process.argv.slice(2));
