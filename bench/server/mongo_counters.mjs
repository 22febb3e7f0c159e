// Message counters for the local MongoDB test server, the stand-in for a real server's opcounters (its
// serverStatus has none). Loaded into the server's process by the benchmarks through
//   NODE_OPTIONS=--import=<this file>  QV_BENCH_MONGO_COUNTS=<file>
// when they start the local stores; every other node process started with that environment (npm, the
// port picker) is left alone.
//
// Counts every wire message the server reads, by command name (a message sent without waiting for a reply
// is also counted as "oneway"), and the documents inserted per collection, with the quarter-hour stamp
// taken off the name (qvrequest_202612142030 counts as qvrequest). On SIGUSR2 it writes them to
// QV_BENCH_MONGO_COUNTS as lines "seq N", "msg NAME N", "oneway N", "docs COLLECTION N"; seq grows with
// every write, so a reader that sent the signal knows when the file is new.
import { writeFileSync, renameSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';

const OP_MSG = 2013;
const MSG_FLAG_MORE_TO_COME = 1 << 1;

const script = process.argv[1] ?? '';
const out = process.env.QV_BENCH_MONGO_COUNTS;

if (out && /mongo[\\/]server\.mjs$/.test(script)) {
  const wire = join(dirname(script), 'node_modules/@push.rocks/smartmongo/dist_ts/congodb/index.js');
  const { WireProtocol } = await import(pathToFileURL(wire).href);
  const messages = new Map();
  const docs = new Map();
  let oneway = 0;
  let seq = 0;
  const add = (map, key, n) => map.set(key, (map.get(key) ?? 0) + n);

  const parse = WireProtocol.parseMessage;
  WireProtocol.parseMessage = function countingParse(buffer) {
    const parsed = parse.call(this, buffer);
    if (!parsed) return parsed;
    const { command } = parsed;
    add(messages, command.commandName, 1);
    if (command.opCode === OP_MSG && (buffer.readUInt32LE(16) & MSG_FLAG_MORE_TO_COME) !== 0) oneway += 1;
    if (command.commandName === 'insert') {
      const inline = command.command.documents;
      const sequence = command.documentSequences?.get('documents');
      const count = (Array.isArray(inline) ? inline.length : 0) + (sequence ? sequence.length : 0);
      add(docs, String(command.command.insert).replace(/_\d+$/, ''), count);
    }
    return parsed;
  };

  process.on('SIGUSR2', () => {
    seq += 1;
    const lines = [`seq ${seq}`, `oneway ${oneway}`];
    for (const [name, n] of messages) lines.push(`msg ${name} ${n}`);
    for (const [name, n] of docs) lines.push(`docs ${name} ${n}`);
    writeFileSync(`${out}.tmp`, `${lines.join('\n')}\n`);
    renameSync(`${out}.tmp`, out);
  });
}
