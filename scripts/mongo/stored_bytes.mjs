// Inserted documents kept as the bytes the client sent, in a file, decoded only when a command first reads them.
//
// The bidder inserts one request record per bid request and one response record per answer, each a few hundred
// BSON fields, and reads almost none of them back (the roll-ups read a quarter hour once). Decoding every one
// into JavaScript objects on arrival made this server spend most of its time decoding and collecting garbage,
// and made it, not the bidder, the bottleneck of the benchmarks and much of their latency tail. Keeping the bytes
// in memory instead still grew the process by tens of megabytes a second at full rate: every new page cost a
// fault, and V8 answers growing external memory with collections, which paused every client for up to 17 ms
// several times a second. So, as a real server would, this one writes them out: each collection's documents go to
// a file of its own (unlinked at once, so nothing is left behind), and the process keeps where each one lies.
//
// An insert whose documents come as an OP_MSG document sequence, each starting with an ObjectId `_id` (how
// the drivers send them), is stored as one `StoredBytes` per document; any other insert takes CongoDB's own
// path. Such documents stay out of CongoDB's own Map of the collection until another command touches it
// (UnreadDocuments below). Every storage read that hands documents out (findAll, findById, and the snapshots
// built on findAll) decodes the stored bytes first and keeps the decoded document in their place, so a command
// sees exactly what a decode on arrival would have given it. Dropping a collection or its database closes its
// file.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import * as congo from '@push.rocks/smartmongo/dist_ts/congodb/congodb.plugins.js';

const { bson } = congo;
const OP_MSG = 2013;
const SECTION_BODY = 0;
const SECTION_DOCUMENT_SEQUENCE = 1;
const MSG_FLAG_CHECKSUM_PRESENT = 1 << 0;
const BSON_OBJECT_ID = 0x07;
const BSON_STRING = 0x02;
const ID_FIELD = Buffer.from('_id\0', 'latin1');
const INSERT_FIELD = Buffer.from('insert\0', 'latin1');
const DOCUMENTS = Buffer.from('documents\0', 'latin1');

// Bytes written to the collections' files and not yet freed by a drop, for the memory limit (quarter_hours.mjs).
let bytesInFiles = 0;
export const storedFileBytes = () => bytesInFiles;

const FILE_BUFFER_BYTES = 64 * 1024;
let nextFileNumber = 0;

// One collection's documents, appended to an unlinked file. Appends gather in a buffer written out when full, so
// a write call carries many documents; a read of what is still in the buffer is served from it.
class DocumentFile {
  constructor() {
    // Exclusive and private: a name someone else made (a link, say) is passed over rather than written through.
    for (;;) {
      const name = path.join(os.tmpdir(), `qv-mongo-documents-${process.pid}-${nextFileNumber++}`);
      try {
        this.fd = fs.openSync(name, 'wx+', 0o600);
      } catch (err) {
        if (err.code === 'EEXIST') continue;
        throw err;
      }
      fs.unlinkSync(name);
      break;
    }
    this.written = 0; // bytes in the file itself
    this.buffer = Buffer.allocUnsafeSlow(FILE_BUFFER_BYTES);
    this.buffered = 0;
  }

  // Appends `source[start, end)`; returns its position.
  append(source, start, end) {
    const size = end - start;
    if (this.buffered + size > this.buffer.length) this.flush();
    const at = this.written + this.buffered;
    if (size > this.buffer.length) {
      writeAll(this.fd, source.subarray(start, end), this.written);
      this.written += size;
    } else {
      source.copy(this.buffer, this.buffered, start, end);
      this.buffered += size;
    }
    bytesInFiles += size;
    return at;
  }

  read(at, size) {
    if (at >= this.written) return Buffer.from(this.buffer.subarray(at - this.written, at - this.written + size));
    const bytes = Buffer.allocUnsafe(size);
    for (let done = 0; done < size;) {
      const got = fs.readSync(this.fd, bytes, done, size - done, at + done);
      if (got === 0) throw new Error('stored document cut short');
      done += got;
    }
    return bytes;
  }

  flush() {
    writeAll(this.fd, this.buffer.subarray(0, this.buffered), this.written);
    this.written += this.buffered;
    this.buffered = 0;
  }

  // Off the event loop: the kernel frees the file's pages as it closes, which for a full-rate quarter hour of
  // documents keeps it busy long enough to stall every client.
  close() {
    fs.close(this.fd, (err) => {
      if (err) console.error(`mongo test server: closing a collection's file: ${err.message}`);
    });
    bytesInFiles -= this.written + this.buffered;
    this.written = this.buffered = 0;
  }
}

function writeAll(fd, bytes, at) {
  for (let done = 0; done < bytes.length;) done += fs.writeSync(fd, bytes, done, bytes.length - done, at + done);
}

// One stored document: where its bytes are, in the message that brought them (the documents of one message share
// that message's Buffer) or, once inserted, in its collection's file.
export class StoredBytes {
  constructor(message, start, end) {
    this.source = message; // a Buffer, or the DocumentFile it was written to
    this.start = start;
    this.end = end;
  }

  get bytes() {
    return this.slice(0, this.end - this.start);
  }

  // The ObjectId every stored document starts with (checked before one is made).
  get _id() {
    return new bson.ObjectId(this.slice(9, 21));
  }

  idHex() {
    return this.slice(9, 21).toString('hex');
  }

  // Bytes [from, to) of the document.
  slice(from, to) {
    return this.source instanceof DocumentFile
      ? this.source.read(this.start + from, to - from)
      : this.source.subarray(this.start + from, this.start + to);
  }

  decode() {
    return bson.deserialize(this.bytes);
  }
}

// Whether `bytes` at `at` holds a field of `type` named by `name` (a NUL-terminated name).
function fieldAt(bytes, at, type, name) {
  return bytes[at] === type && bytes.compare(name, 0, name.length, at + 1, at + 1 + name.length) === 0;
}

// The insert in `message` (one whole OP_MSG) with its documents as StoredBytes, in the shape
// WireProtocol.parseOpMsg gives; null when the message is anything else, so that the caller decodes it as usual.
function parseInsert(message, header) {
  if ((message.readUInt32LE(16) & MSG_FLAG_CHECKSUM_PRESENT) !== 0) return null;
  let offset = 20;
  if (message[offset] !== SECTION_BODY) return null;
  offset += 1;
  const bodySize = message.readInt32LE(offset);
  if (bodySize < 5 || offset + bodySize > message.length || !fieldAt(message, offset + 4, BSON_STRING, INSERT_FIELD)) {
    return null;
  }
  const command = bson.deserialize(message.subarray(offset, offset + bodySize));
  offset += bodySize;
  if (offset >= message.length || message[offset] !== SECTION_DOCUMENT_SEQUENCE) return null;
  offset += 1;
  const sectionEnd = offset + message.readInt32LE(offset);
  offset += 4;
  if (sectionEnd !== message.length || !message.subarray(offset, offset + DOCUMENTS.length).equals(DOCUMENTS)) {
    return null;
  }
  offset += DOCUMENTS.length;
  // No copy yet: a document is copied out when it is stored, and one refused (a duplicate _id) never is.
  const documents = [];
  for (let at = offset; at < sectionEnd;) {
    if (sectionEnd - at < 22) return null;
    const size = message.readInt32LE(at);
    if (size < 22 || at + size > sectionEnd || !fieldAt(message, at + 4, BSON_OBJECT_ID, ID_FIELD)) {
      return null;
    }
    documents.push(new StoredBytes(message, at, at + size));
    at += size;
  }
  if (documents.length === 0) return null;
  return {
    command: {
      commandName: 'insert',
      command,
      database: command.$db || 'admin',
      requestID: header.requestID,
      opCode: header.opCode,
      documentSequences: new Map([['documents', documents]]),
    },
    bytesConsumed: header.messageLength,
  };
}

// Documents inserted as bytes that no other command has looked at yet, kept out of their collection's Map: a Map
// rehashes every entry at once each time it doubles, which at tens of thousands of documents stops the server
// for several milliseconds, and the bidder's collections are mostly only ever inserted into. Nor is any of them a
// JavaScript object: each document is its id and where it lies in the collection's file, in typed arrays of a
// fixed size, and its id's place in a hash table of typed arrays. Objects kept per document (a StoredBytes, a hex
// string, a Set entry) all outlived the young generation, so every minor collection copied the last second's
// documents, pausing every client for several milliseconds each time; typed arrays give it nothing to copy.
const ID_BYTES = 12;
// Documents per chunk: a filled chunk is never copied again, and a small one suits the hundreds of small
// collections the tests make.
const CHUNK_DOCS = 1024;
// The duplicate check: 256 open-addressing tables chosen by the id's last byte (the low byte of an ObjectId's
// counter), so that each one that doubles rehashes a 256th of the ids.
const ID_BUCKETS = 256;
// The load at which each table doubles, from 0.3 up to nearly 0.6, evenly spaced on a log scale. A client's ids
// count up, so every table fills at the same pace: with one load for all, all of them doubled within the same few
// hundred inserts and rehashed every id at once, stopping the server for 7-8 ms at a few tens of thousands of
// documents. Spaced so, the tables double one at a time, evenly spread over the inserts.
const MAX_LOADS = Float64Array.from({ length: ID_BUCKETS }, (_, bucket) => 0.3 * 2 ** (bucket / ID_BUCKETS));

// A 32-bit mix of the id at `at` in `bytes` (all twelve bytes: time, per-process random and counter).
function idHash(bytes, at) {
  let h = Math.imul(bytes.readUInt32LE(at) ^ 0x9e3779b9, 0x85ebca6b);
  h = Math.imul(h ^ bytes.readUInt32LE(at + 4) ^ (h >>> 15), 0xc2b2ae35);
  h = Math.imul(h ^ bytes.readUInt32LE(at + 8) ^ (h >>> 13), 0x27d4eb2f);
  return (h ^ (h >>> 16)) >>> 0;
}

class DocumentChunk {
  constructor() {
    this.ids = Buffer.alloc(CHUNK_DOCS * ID_BYTES);
    this.starts = new Float64Array(CHUNK_DOCS); // file positions pass 4 GiB in a long run
    this.sizes = new Uint32Array(CHUNK_DOCS);
  }
}

class UnreadDocuments {
  // `file` is where the documents' bytes go; without one they stay in the messages that brought them.
  constructor(file) {
    this.file = file;
    this.count = 0;
    this.chunks = [];
    this.held = file ? null : []; // the StoredBytes of each document when there is no file
    this.tables = new Array(ID_BUCKETS); // Int32Array of document number + 1 (0: free), made as first needed
    this.used = new Uint32Array(ID_BUCKETS);
  }

  get size() {
    return this.count;
  }

  // Whether the document numbered `n` has the id at `at` in `bytes`.
  sameId(n, bytes, at) {
    const chunk = this.chunks[Math.floor(n / CHUNK_DOCS)];
    const from = (n % CHUNK_DOCS) * ID_BYTES;
    return bytes.compare(chunk.ids, from, from + ID_BYTES, at, at + ID_BYTES) === 0;
  }

  // The slot of the id at `at` in `bytes` in `table`: where it is, or the free slot where it would go.
  slotOf(table, bytes, at) {
    const mask = table.length - 1;
    for (let slot = idHash(bytes, at) & mask; ; slot = (slot + 1) & mask) {
      const entry = table[slot];
      if (entry === 0 || this.sameId(entry - 1, bytes, at)) return slot;
    }
  }

  // Whether a document with the id at `at` in `bytes` is here.
  has(bytes, at) {
    const table = this.tables[bytes[at + ID_BYTES - 1]];
    return table !== undefined && table[this.slotOf(table, bytes, at)] !== 0;
  }

  // Adds `doc` (a StoredBytes still in its message), writing its bytes to the file; its id must not be here.
  add(doc) {
    const n = this.count;
    if (n % CHUNK_DOCS === 0) this.chunks.push(new DocumentChunk());
    const chunk = this.chunks[this.chunks.length - 1];
    const i = n % CHUNK_DOCS;
    doc.source.copy(chunk.ids, i * ID_BYTES, doc.start + 9, doc.start + 9 + ID_BYTES);
    if (this.file) {
      chunk.starts[i] = this.file.append(doc.source, doc.start, doc.end);
      chunk.sizes[i] = doc.end - doc.start;
    } else {
      this.held.push(doc);
    }
    this.count = n + 1;
    const bucket = chunk.ids[i * ID_BYTES + ID_BYTES - 1];
    let table = this.tables[bucket];
    if (table === undefined || this.used[bucket] + 1 > table.length * MAX_LOADS[bucket]) table = this.grow(bucket);
    table[this.slotOf(table, chunk.ids, i * ID_BYTES)] = n + 1;
    this.used[bucket]++;
  }

  grow(bucket) {
    const old = this.tables[bucket];
    const table = new Int32Array(old ? old.length * 2 : 16);
    if (old) {
      for (const entry of old) {
        if (entry === 0) continue;
        const chunk = this.chunks[Math.floor((entry - 1) / CHUNK_DOCS)];
        table[this.slotOf(table, chunk.ids, ((entry - 1) % CHUNK_DOCS) * ID_BYTES)] = entry;
      }
    }
    this.tables[bucket] = table;
    return table;
  }

  // Puts every document into `collection` (a Map of hex id to document) as a StoredBytes, and empties this.
  moveInto(collection) {
    for (let n = 0; n < this.count; n++) {
      const chunk = this.chunks[Math.floor(n / CHUNK_DOCS)];
      const i = n % CHUNK_DOCS;
      const id = chunk.ids.toString('hex', i * ID_BYTES, (i + 1) * ID_BYTES);
      const start = chunk.starts[i];
      collection.set(id, this.file ? new StoredBytes(this.file, start, start + chunk.sizes[i]) : this.held[n]);
    }
    this.count = 0;
    this.chunks = [];
    this.held = this.file ? null : [];
    this.tables = new Array(ID_BUCKETS);
    this.used.fill(0);
  }
}

// Decodes the stored bytes in `collection` (a Map of hex id to document) in place; returns the collection.
function decodeAll(collection) {
  for (const [id, doc] of collection) if (doc instanceof StoredBytes) collection.set(id, doc.decode());
  return collection;
}

// Installs the byte-keeping insert on WireProtocol (process-wide) and on `storage`, a MemoryStorageAdapter.
export function keepInsertsAsBytes(WireProtocol, storage) {
  const parseOpMsg = WireProtocol.parseOpMsg;
  WireProtocol.parseOpMsg = function parseKeepingInserts(message, header) {
    if (header.opCode === OP_MSG) {
      let insert = null;
      try {
        insert = parseInsert(message, header);
      } catch {
        // Malformed: CongoDB's own parser gives the error.
      }
      if (insert) return insert;
    }
    return parseOpMsg.call(this, message, header);
  };

  // What each collection (the Map CongoDB keeps it in, which a rename carries along) holds besides that Map.
  const kept = new WeakMap();
  let fileFailure = null;
  const keptFor = (collection) => {
    let entry = kept.get(collection);
    if (!entry) {
      let file = null;
      if (!fileFailure) {
        try {
          file = new DocumentFile();
        } catch (err) {
          // Still a working server, only a heavier one: the documents stay in memory as they came.
          fileFailure = err;
          console.error(`mongo test server: keeping documents in memory, no file for them: ${err.message}`);
        }
      }
      entry = { file, unread: new UnreadDocuments(file) };
      kept.set(collection, entry);
    }
    return entry;
  };
  const forget = (collection) => {
    const entry = collection && kept.get(collection);
    if (!entry) return;
    kept.delete(collection);
    entry.file?.close();
  };
  // Moves the collection's unread documents into its Map, ahead of any command but an insert of bytes.
  const settle = (storage, dbName, collName) => {
    const collection = storage.ensureCollection(dbName, collName);
    kept.get(collection)?.unread.moveInto(collection);
    return collection;
  };

  const insertOne = storage.insertOne;
  storage.insertOne = async function insertKeepingBytes(dbName, collName, doc) {
    if (!(doc instanceof StoredBytes)) {
      settle(this, dbName, collName);
      return insertOne.call(this, dbName, collName, doc);
    }
    const collection = this.ensureCollection(dbName, collName);
    const { unread } = keptFor(collection);
    if ((collection.size > 0 && collection.has(doc.idHex())) || unread.has(doc.source, doc.start + 9)) {
      throw new Error(`Duplicate key error: _id ${doc.idHex()}`);
    }
    unread.add(doc);
    return doc;
  };

  const dropCollection = storage.dropCollection;
  storage.dropCollection = async function dropCollectionAndFile(dbName, collName) {
    const collection = this.databases.get(dbName)?.get(collName);
    const existed = await dropCollection.call(this, dbName, collName);
    forget(collection);
    return existed;
  };

  const dropDatabase = storage.dropDatabase;
  storage.dropDatabase = async function dropDatabaseAndFiles(dbName) {
    const collections = [...(this.databases.get(dbName)?.values() ?? [])];
    const existed = await dropDatabase.call(this, dbName);
    for (const collection of collections) forget(collection);
    return existed;
  };

  const count = storage.count;
  storage.count = async function countWithUnread(dbName, collName) {
    const unread = kept.get(this.ensureCollection(dbName, collName))?.unread.size ?? 0;
    return (await count.call(this, dbName, collName)) + unread;
  };

  const findAll = storage.findAll;
  storage.findAll = async function findAllDecoded(dbName, collName) {
    decodeAll(settle(this, dbName, collName));
    return findAll.call(this, dbName, collName);
  };

  const findById = storage.findById;
  storage.findById = async function findByIdDecoded(dbName, collName, id) {
    const collection = settle(this, dbName, collName);
    const key = id.toHexString();
    const doc = collection.get(key);
    if (doc instanceof StoredBytes) collection.set(key, doc.decode());
    return findById.call(this, dbName, collName, id);
  };

  for (const name of ['updateById', 'deleteById']) {
    const original = storage[name];
    storage[name] = async function settledFirst(dbName, collName, ...rest) {
      settle(this, dbName, collName);
      return original.call(this, dbName, collName, ...rest);
    };
  }
}
