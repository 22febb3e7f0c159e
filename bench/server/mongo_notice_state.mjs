// The notice counters of the local MongoDB test server's response records, for the fault run's check of billing
// and loss notices (fault_run.sh with FAULT_NOTICES=1). Loaded into the server's process by the benchmarks through
//   NODE_OPTIONS=--import=<this file>  QV_BENCH_MONGO_RECORDS=<file>
// when they start the local stores; every other node process started with that environment is left alone.
//
// On SIGHUP it writes one JSON line per response record (collections qvresponse_*) to a new file, renamed to
// QV_BENCH_MONGO_RECORDS once complete:
//   {"id": object id in hex, "win": win_notice, "loss": loss_notice, "billed": billed_impids, "lost": lost_impids}
// and then stops its own process (SIGSTOP), so the file holds exactly what the server holds until it is sent
// SIGCONT, or SIGKILL. The records are read and written in one go, with no command handled in between. The test
// server keeps nothing across a restart, so the fault run reads it this way just before it kills it, and at the
// end.
import { writeFileSync, renameSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';

const script = process.argv[1] ?? '';
const out = process.env.QV_BENCH_MONGO_RECORDS;

if (out && /mongo[\\/]server\.mjs$/.test(script)) {
  const congo = join(dirname(script), 'node_modules/@push.rocks/smartmongo/dist_ts/congodb/index.js');
  const { CongoServer } = await import(pathToFileURL(congo).href);
  let storage = null;
  const start = CongoServer.prototype.start;
  CongoServer.prototype.start = function startNoted(...args) {
    storage = this.storage;
    return start.apply(this, args);
  };

  const count = (value) => Number(value ?? 0);
  const list = (value) => (Array.isArray(value) ? value.map(String) : []);

  process.on('SIGHUP', () => {
    const lines = [];
    for (const [dbName, collections] of storage?.databases ?? []) {
      for (const collName of [...collections.keys()].filter((name) => name.startsWith('qvresponse_'))) {
        // Its documents may still be the bytes as inserted: a read through the storage decodes them in place,
        // synchronously; what it returns is not needed.
        storage.findAll(dbName, collName).catch(() => {});
        for (const [id, doc] of collections.get(collName)) {
          lines.push(JSON.stringify({
            id, win: count(doc.win_notice), loss: count(doc.loss_notice), billed: list(doc.billed_impids),
            lost: list(doc.lost_impids),
          }));
        }
      }
    }
    writeFileSync(`${out}.tmp`, lines.length ? `${lines.join('\n')}\n` : '');
    renameSync(`${out}.tmp`, out);
    process.kill(process.pid, 'SIGSTOP');
  });
}
