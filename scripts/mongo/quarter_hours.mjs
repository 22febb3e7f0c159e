// Keeps the test server's memory bounded: the bidder writes its events into one set of collections per quarter
// hour (qvrequest_<stamp>, qvresponse_<stamp>, qvwinnotice_<stamp>, qvlossnotice_<stamp>), and an in-memory
// store would otherwise hold every one of them until it runs out of heap.
//
// - A quarter-hour collection that no command has named for `keepSeconds` is dropped (checked every quarter
//   of that time, at most once a minute). Age is counted from last use, not read from the stamp: stamps of
//   different days can coincide, the bidder's time zone need not be this process's, and tests write
//   collections with stamps of any date and read them back at once.
// - When the heap passes `maxHeapMb` anyway, quarter-hour collections are dropped least recently used first
//   until about three quarters of it would be left; checked at most once a second, after writes.
// Collections with other names are never dropped.
import v8 from 'node:v8';
import vm from 'node:vm';
import { storedFileBytes } from './stored_bytes.mjs';

const QUARTER_HOUR = /^qv(request|response|winnotice|lossnotice)_\d{8,12}$/;
const WRITES = new Set(['insert', 'update', 'delete', 'findAndModify', 'create', 'createIndexes']);
const HEAP_CHECK_INTERVAL_MS = 1000;
const MAX_SWEEP_INTERVAL_MS = 60 * 1000;
const HEAP_TARGET = 0.75;
const MB = 1024 * 1024;

export function isQuarterHourCollection(name) {
  return typeof name === 'string' && QUARTER_HOUR.test(name);
}

// A full collection, so that a heap figure counts live data only; without it the figure includes garbage
// and the limit would be judged on what is already free.
function loadGc() {
  try {
    v8.setFlagsFromString('--expose-gc');
    return vm.runInNewContext('gc');
  } catch {
    return null;
  }
}

// Inserted documents are mostly kept as their bytes in files (stored_bytes.mjs): outside the JavaScript heap, in
// the machine's memory all the same (as page cache), so they count towards the limit like the heap itself.
const heapUsed = () => {
  const stats = v8.getHeapStatistics();
  return stats.used_heap_size + stats.external_memory + storedFileBytes();
};

export class QuarterHourCollections {
  constructor(storage, { keepSeconds, maxHeapMb }) {
    this.storage = storage;
    this.keepMs = keepSeconds * 1000;
    // Kept below V8's own limit, or the process would die before the limit here is reached.
    const ceiling = v8.getHeapStatistics().heap_size_limit * HEAP_TARGET;
    this.maxHeap = Math.min(maxHeapMb * MB, ceiling);
    if (maxHeapMb * MB > ceiling) {
      console.error(`mongo test server: heap limit lowered to ${Math.floor(ceiling / MB)} MB, below V8's own`);
    }
    this.lastUse = new Map(); // "database.collection" -> ms of the last command naming it
    this.lastHeapCheck = 0;
    this.gc = loadGc();
    this.baseHeap = 0;
    this.timer = null;
  }

  start() {
    this.baseHeap = this.liveHeap();
    const every = Math.min(Math.max(this.keepMs / 4, 10), MAX_SWEEP_INTERVAL_MS);
    this.timer = setInterval(() => this.report(this.dropUnused()), every);
    this.timer.unref();
  }

  // Notes a command naming `collection` in `database`.
  used(database, collection) {
    if (isQuarterHourCollection(collection)) this.lastUse.set(`${database}.${collection}`, Date.now());
  }

  // Called after every command; looks at the heap now and then after writes.
  afterCommand(commandName) {
    if (!WRITES.has(commandName)) return;
    const now = Date.now();
    if (now - this.lastHeapCheck < HEAP_CHECK_INTERVAL_MS) return;
    this.lastHeapCheck = now;
    if (heapUsed() > this.maxHeap) this.report(this.shrinkHeap());
  }

  report(promise) {
    promise.catch((err) => console.error(`mongo test server: collection clean-up failed: ${err.stack || err}`));
  }

  liveHeap() {
    if (this.gc) this.gc();
    return heapUsed();
  }

  // The quarter-hour collections that exist, least recently used first. One created without a command
  // naming it (a rename, say) counts as used now.
  async collections() {
    const found = [];
    const now = Date.now();
    for (const database of await this.storage.listDatabases()) {
      for (const collection of await this.storage.listCollections(database)) {
        if (!isQuarterHourCollection(collection)) continue;
        const key = `${database}.${collection}`;
        if (!this.lastUse.has(key)) this.lastUse.set(key, now);
        found.push({ database, collection, key, lastUse: this.lastUse.get(key) });
      }
    }
    // Names dropped by a client stay out of the map.
    const present = new Set(found.map((c) => c.key));
    for (const key of this.lastUse.keys()) if (!present.has(key)) this.lastUse.delete(key);
    return found.sort((a, b) => a.lastUse - b.lastUse);
  }

  async drop({ database, collection, key }, why) {
    const documents = await this.storage.count(database, collection);
    await this.storage.dropCollection(database, collection);
    this.lastUse.delete(key);
    console.log(`mongo test server: dropped ${key} (${documents} documents), ${why}`);
    return documents;
  }

  async dropUnused() {
    const cutoff = Date.now() - this.keepMs;
    for (const c of await this.collections()) {
      if (c.lastUse >= cutoff) break;
      // Named by a command while this sweep awaited.
      if (this.lastUse.get(c.key) >= cutoff) continue;
      await this.drop(c, `unused for ${Math.round((Date.now() - c.lastUse) / 1000)} s`);
    }
  }

  // Drops enough documents, least recently used collections first, to come back to three quarters of the
  // limit, taking every quarter-hour document to weigh the same share of the heap above the start figure.
  async shrinkHeap() {
    const live = this.liveHeap();
    if (live <= this.maxHeap) return;
    const candidates = await this.collections();
    let total = 0;
    for (const c of candidates) total += await this.storage.count(c.database, c.collection);
    if (total === 0) return;
    const perDocument = Math.max(live - this.baseHeap, 1) / total;
    let toFree = live - this.maxHeap * HEAP_TARGET;
    const why = `heap at ${Math.round(live / MB)} MB, over the ${Math.round(this.maxHeap / MB)} MB limit`;
    for (const c of candidates) {
      if (toFree <= 0) break;
      toFree -= (await this.drop(c, why)) * perDocument;
    }
  }
}
