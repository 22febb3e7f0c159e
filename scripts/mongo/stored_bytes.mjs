// Inserted documents kept as the bytes the client sent, decoded only when a command first reads them.
//
// The bidder inserts one request record per bid request and one response record per answer, each a few hundred
// BSON fields, and reads almost none of them back (the roll-ups read a quarter hour once). Decoding every one
// into JavaScript objects on arrival made this server spend most of its time decoding and collecting garbage,
// and made it, not the bidder, the bottleneck of the benchmarks and much of their latency tail.
//
// An insert whose documents come as an OP_MSG document sequence, each starting with an ObjectId `_id` (how
// the drivers send them), is stored as one `StoredBytes` per document; any other insert takes CongoDB's own
// path. Every storage read that hands documents out (findAll, findById, and the snapshots built on findAll)
// decodes the stored bytes first and keeps the decoded document in their place, so a command sees exactly
// what a decode on arrival would have given it.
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

// One stored document: where its bytes are in the message that brought them. The documents of one message share
// that message's Buffer, so a document costs the heap one small object, not a view of its own.
export class StoredBytes {
  constructor(message, start, end) {
    this.message = message;
    this.start = start;
    this.end = end;
  }

  get bytes() {
    return this.message.subarray(this.start, this.end);
  }

  // The ObjectId every stored document starts with (checked before one is made).
  get _id() {
    return new bson.ObjectId(this.message.subarray(this.start + 9, this.start + 21));
  }

  idHex() {
    return this.message.toString('hex', this.start + 9, this.start + 21);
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
  // No copy: the documents keep the chunk read, which usually holds this message alone (a driver sends the next
  // command on a connection once this one is answered).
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

  const insertOne = storage.insertOne;
  storage.insertOne = async function insertKeepingBytes(dbName, collName, doc) {
    if (!(doc instanceof StoredBytes)) return insertOne.call(this, dbName, collName, doc);
    const collection = this.ensureCollection(dbName, collName);
    const id = doc.idHex();
    if (collection.has(id)) throw new Error(`Duplicate key error: _id ${id}`);
    collection.set(id, doc);
    return doc;
  };

  const findAll = storage.findAll;
  storage.findAll = async function findAllDecoded(dbName, collName) {
    decodeAll(this.ensureCollection(dbName, collName));
    return findAll.call(this, dbName, collName);
  };

  const findById = storage.findById;
  storage.findById = async function findByIdDecoded(dbName, collName, id) {
    const collection = this.ensureCollection(dbName, collName);
    const key = id.toHexString();
    const doc = collection.get(key);
    if (doc instanceof StoredBytes) collection.set(key, doc.decode());
    return findById.call(this, dbName, collName, id);
  };
}
