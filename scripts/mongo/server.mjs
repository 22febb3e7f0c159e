#!/usr/bin/env node
// Local MongoDB stand-in for the bidder's tests and local runs.
//
// Usage: node server.mjs [PORT]     (PORT defaults to $QV_MONGO_PORT; 0 picks a free one)
// Env:   QV_MONGO_PASSWORD          password of the single user (required)
//        QV_MONGO_USER              user name, default Tavelund_DSP
//        QV_MONGO_AUTH_SOURCE       database the user is defined in, default Tavelund_DSP
//        QV_MONGO_KEEP_SECONDS      how long an unused quarter-hour collection is kept, default 14400
//        QV_MONGO_MAX_HEAP_MB       heap size, stored documents included, above which quarter-hour collections
//                                   go early, default 512
//
// Storage and commands come from CongoDB (@push.rocks/smartmongo), an in-memory server that
// speaks the MongoDB wire protocol. CongoDB accepts any client without checking credentials,
// which would let a bidder with a broken auth setup pass its tests and then fail against a
// real deployment. So this file puts SCRAM-SHA-1 (RFC 5802, with MongoDB's password digest)
// in front of the command router and refuses data commands until a connection has logged in.
//
// Everything lives in memory or in files no other process can open (unlinked once created), so the bidder's
// quarter-hour collections (qvrequest_<stamp> and the like) are dropped once no command has used them for
// QV_MONGO_KEEP_SECONDS; the roll-ups read three hours back at most. Should the heap and stored documents still
// pass QV_MONGO_MAX_HEAP_MB (a long full-rate benchmark fills one quarter hour with gigabytes), those collections
// go least recently used first, the current one last. Other collections stay until the server stops.
//
// Prints one "ready" line on stdout once it listens, then runs until SIGTERM/SIGINT.
import crypto from 'node:crypto';
import v8 from 'node:v8';
import {
  CongoServer,
  WireProtocol,
  Binary,
  ObjectId,
  Long,
} from '@push.rocks/smartmongo/dist_ts/congodb/index.js';
import { QuarterHourCollections } from './quarter_hours.mjs';
import { keepInsertsAsBytes } from './stored_bytes.mjs';

// V8 keeps the heap close to what is live, which for a server that keeps everything it is sent means a full
// collection every few hundred milliseconds, each pausing every client for several. Letting the heap grow four
// times over between them leaves one every second or two and takes about a sixth off the CPU a bid costs this
// server.
v8.setFlagsFromString('--heap-growing-percent=300');

const OP_QUERY = 2004;
const OP_MSG = 2013;
const MSG_FLAG_MORE_TO_COME = 1 << 1;

// What a real server answers before login: the handshake, the login itself, liveness
// probes and the session clean-up a driver sends when it shuts down.
// Everything else gets "Unauthorized", as from a mongod running with --auth.
const OPEN_COMMANDS = new Set([
  'hello', 'isMaster', 'ismaster', 'saslStart', 'saslContinue', 'ping', 'buildInfo', 'buildinfo',
  'endSessions',
]);

const HELLO_COMMANDS = new Set(['hello', 'isMaster', 'ismaster']);

// A standalone server's topology never changes, so one version serves the whole run. A fresh process id per
// answer (what CongoDB does) would tell the driver's monitor every time that the server had restarted.
const TOPOLOGY_VERSION = Object.freeze({ processId: new ObjectId(), counter: Long.fromNumber(0) });

// Whether an awaitable hello names the topology this server is in now: it then waits for a change (none
// comes) up to maxAwaitTimeMS. Any other version is out of date and gets the answer at once.
function awaitsCurrentTopology(body) {
  const seen = body.topologyVersion;
  const wait = Number(body.maxAwaitTimeMS);
  return Boolean(seen) && Number.isFinite(wait) && wait > 0 &&
    String(seen.processId) === TOPOLOGY_VERSION.processId.toHexString() &&
    Long.fromValue(seen.counter ?? -1).equals(TOPOLOGY_VERSION.counter);
}

// Resolves after `ms`, or as soon as the client hangs up.
function holdUnlessClosed(socket, ms) {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      socket.off('close', done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    socket.once('close', done);
  });
}

const AUTH_FAILED = Object.freeze({
  ok: 0,
  errmsg: 'Authentication failed.',
  code: 18,
  codeName: 'AuthenticationFailed',
});

const hmac = (key, data) => crypto.createHmac('sha1', key).update(data).digest();
const sha1 = (data) => crypto.createHash('sha1').update(data).digest();

// RFC 5802 attribute list "k=v,k=v"; values (base64, nonces) may themselves contain '='.
function parseAttributes(text) {
  const attrs = new Map();
  for (const part of text.split(',')) {
    const eq = part.indexOf('=');
    if (eq !== 1) return null;
    attrs.set(part[0], part.slice(2));
  }
  return attrs;
}

// SASL payloads arrive as BinData from drivers; a string payload means base64 text, and the
// reply then has to use the same form.
function readPayload(payload) {
  if (payload instanceof Binary) {
    return { text: Buffer.from(payload.buffer.subarray(0, payload.position)).toString('utf8'), asString: false };
  }
  if (typeof payload === 'string') {
    return { text: Buffer.from(payload, 'base64').toString('utf8'), asString: true };
  }
  return null;
}

function writePayload(text, asString) {
  const bytes = Buffer.from(text, 'utf8');
  return asString ? bytes.toString('base64') : new Binary(bytes);
}

class ScramSha1 {
  constructor({ user, password, authSource, iterations = 10000 }) {
    this.user = user;
    this.authSource = authSource;
    this.iterations = iterations;
    this.salt = crypto.randomBytes(16);
    // MongoDB feeds hex(md5("user:mongo:password")) into PBKDF2 instead of the raw password.
    const digest = crypto.createHash('md5').update(`${user}:mongo:${password}`).digest('hex');
    // Derived once: the only secret-dependent work per login is then two HMACs.
    const salted = crypto.pbkdf2Sync(digest, this.salt, iterations, 20, 'sha1');
    this.storedKey = sha1(hmac(salted, 'Client Key'));
    this.serverKey = hmac(salted, 'Server Key');
    this.nextConversationId = 1;
  }

  saslStart(conn, cmd, database) {
    conn.scram = null;
    if (cmd.mechanism !== 'SCRAM-SHA-1') {
      return {
        ok: 0,
        errmsg: `Received authentication for mechanism ${cmd.mechanism} which is not enabled`,
        code: 334,
        codeName: 'MechanismUnavailable',
      };
    }
    const payload = readPayload(cmd.payload);
    if (!payload) return AUTH_FAILED;
    // gs2 header: "n," or "y," (no channel binding), optional "a=authzid", then ",".
    const m = /^([ny]),(a=[^,]*)?,(.*)$/s.exec(payload.text);
    if (!m) return AUTH_FAILED;
    const clientFirstBare = m[3];
    const gs2Header = payload.text.slice(0, payload.text.length - clientFirstBare.length);
    const attrs = parseAttributes(clientFirstBare);
    if (!attrs || attrs.has('m') || !attrs.get('n') || !attrs.get('r')) return AUTH_FAILED;
    const user = attrs.get('n').replace(/=2C/g, ',').replace(/=3D/g, '=');
    if (user !== this.user || database !== this.authSource) return AUTH_FAILED;

    const nonce = attrs.get('r') + crypto.randomBytes(24).toString('base64');
    const serverFirst = `r=${nonce},s=${this.salt.toString('base64')},i=${this.iterations}`;
    const conversationId = this.nextConversationId++;
    conn.scram = {
      conversationId,
      clientFirstBare,
      serverFirst,
      gs2Header,
      nonce,
      proofChecked: false,
      // Drivers that set this expect "done" together with the server signature instead of
      // one more empty round trip.
      skipEmptyExchange: Boolean(cmd.options && cmd.options.skipEmptyExchange),
      asString: payload.asString,
    };
    return { ok: 1, conversationId, done: false, payload: writePayload(serverFirst, payload.asString) };
  }

  saslContinue(conn, cmd) {
    const state = conn.scram;
    if (!state || Number(cmd.conversationId) !== state.conversationId) {
      conn.scram = null;
      return { ok: 0, errmsg: 'No SASL session state found', code: 17, codeName: 'ProtocolError' };
    }
    const payload = readPayload(cmd.payload);
    if (!payload) {
      conn.scram = null;
      return AUTH_FAILED;
    }

    if (state.proofChecked) {
      // The empty closing step of a client that did not ask to skip it.
      conn.scram = null;
      conn.authenticated = true;
      return { ok: 1, conversationId: state.conversationId, done: true, payload: writePayload('', state.asString) };
    }

    const text = payload.text;
    const proofAt = text.lastIndexOf(',p=');
    const attrs = proofAt > 0 ? parseAttributes(text.slice(0, proofAt)) : null;
    const proof = proofAt > 0 ? Buffer.from(text.slice(proofAt + 3), 'base64') : null;
    if (
      !attrs ||
      attrs.get('c') !== Buffer.from(state.gs2Header).toString('base64') ||
      attrs.get('r') !== state.nonce ||
      proof.length !== 20
    ) {
      conn.scram = null;
      return AUTH_FAILED;
    }

    const authMessage = `${state.clientFirstBare},${state.serverFirst},${text.slice(0, proofAt)}`;
    const clientSignature = hmac(this.storedKey, authMessage);
    const clientKey = Buffer.alloc(20);
    for (let i = 0; i < 20; i++) clientKey[i] = proof[i] ^ clientSignature[i];
    if (!crypto.timingSafeEqual(sha1(clientKey), this.storedKey)) {
      conn.scram = null;
      console.error(`mongo test server: authentication failed for ${this.user}`);
      return AUTH_FAILED;
    }

    const serverFinal = `v=${hmac(this.serverKey, authMessage).toString('base64')}`;
    if (state.skipEmptyExchange) {
      conn.scram = null;
      conn.authenticated = true;
      return { ok: 1, conversationId: state.conversationId, done: true, payload: writePayload(serverFinal, state.asString) };
    }
    state.proofChecked = true;
    return { ok: 1, conversationId: state.conversationId, done: false, payload: writePayload(serverFinal, state.asString) };
  }
}

// Hooks in at the connection level: CongoServer's router has no notion of which connection a
// command came from, so login state cannot live there. This subclass replaces the per-connection
// message loop, answers saslStart/saslContinue itself and forwards the rest to the router.
class AuthenticatingServer extends CongoServer {
  constructor(options, scram, retention) {
    super(options);
    keepInsertsAsBytes(WireProtocol, this.storage);
    this.scram = scram;
    this.quarterHours = new QuarterHourCollections(this.storage, retention);
  }

  handleConnection(socket) {
    // Replies are small and go out one per command: Nagle's algorithm would hold each one back until the
    // client acknowledged the last, which costs a bidder waiting on its insert up to a delayed ACK.
    socket.setNoDelay(true);
    super.handleConnection(socket);
    const state = this.connections.get(this.connectionIdCounter);
    state.authenticated = false;
    state.scram = null;
    state.busy = false;
    state.chunks = []; // read after the message at the head of state.buffer, which they do not yet finish
    state.chunkBytes = 0;
  }

  // CongoDB copies every chunk read onto what is left of the one before, so a message that arrives in many
  // reads is copied again with each one. Here a chunk that starts afresh is taken as it is, and the chunks of an
  // unfinished message wait in a list until its last byte is in, then are joined once. Every copy is memory
  // outside the JavaScript heap, whose growth makes V8 collect in full.
  handleData(state, data) {
    if (state.buffer.length === 0) {
      state.buffer = data;
    } else {
      state.chunks.push(data);
      state.chunkBytes += data.length;
      const have = state.buffer.length + state.chunkBytes;
      // The first four bytes of a message give its length; until they are in, join at once.
      if (state.buffer.length >= 4 && have < state.buffer.readInt32LE(0)) return;
      state.buffer = Buffer.concat([state.buffer, ...state.chunks], have);
      state.chunks = [];
      state.chunkBytes = 0;
    }
    this.processMessages(state);
  }

  async processMessages(state) {
    // One command at a time per connection: replies must leave in request order, and a
    // second loop started by a 'data' event would race this one across the awaits below.
    if (state.busy) return;
    state.busy = true;
    try {
      while (state.buffer.length >= 16) {
        let parsed;
        try {
          parsed = WireProtocol.parseMessage(state.buffer);
        } catch (err) {
          // A frame we cannot decode leaves no way to find the next one: drop the client.
          console.error(`mongo test server: dropping connection: ${err.message}`);
          state.buffer = Buffer.alloc(0);
          state.chunks = [];
          state.chunkBytes = 0;
          state.socket.destroy();
          return;
        }
        if (!parsed) break;
        const opCode = state.buffer.readInt32LE(12);
        const moreToCome = opCode === OP_MSG && (state.buffer.readUInt32LE(16) & MSG_FLAG_MORE_TO_COME) !== 0;
        state.buffer = state.buffer.subarray(parsed.bytesConsumed);

        const { command } = parsed;
        let reply;
        try {
          reply = await this.dispatch(state, command);
        } catch (err) {
          reply = { ok: 0, errmsg: err.message || 'Internal error', code: 1, codeName: 'InternalError' };
        }
        // Unacknowledged writes (w:0) set moreToCome: the client reads no reply for them.
        if (moreToCome || state.socket.destroyed) continue;
        state.socket.write(
          opCode === OP_QUERY
            ? WireProtocol.encodeOpReplyResponse(command.requestID, [reply])
            : WireProtocol.encodeOpMsgResponse(command.requestID, reply),
        );
      }
    } finally {
      state.busy = false;
    }
  }

  async dispatch(state, command) {
    const name = command.commandName;
    const body = command.command;
    if (name === 'saslStart') return this.scram.saslStart(state, body, command.database);
    if (name === 'saslContinue') return this.scram.saslContinue(state, body);
    if (!state.authenticated && !OPEN_COMMANDS.has(name)) {
      return { ok: 0, errmsg: `command ${name} requires authentication`, code: 13, codeName: 'Unauthorized' };
    }
    // The driver's monitor sends the next awaitable hello as soon as it has an answer: answering at once
    // would keep it and this server busy in a loop.
    if (HELLO_COMMANDS.has(name) && awaitsCurrentTopology(body)) {
      await holdUnlessClosed(state.socket, Number(body.maxAwaitTimeMS));
    }
    this.quarterHours.used(command.database, body[name]);
    const reply = await this.commandRouter.route(command);
    this.quarterHours.afterCommand(name);
    if (HELLO_COMMANDS.has(name)) {
      reply.topologyVersion = TOPOLOGY_VERSION;
      // No speculative login: the driver then falls back to a plain saslStart round trip.
      delete reply.speculativeAuthenticate;
      if (body.saslSupportedMechs !== undefined) {
        reply.saslSupportedMechs =
          body.saslSupportedMechs === `${this.scram.authSource}.${this.scram.user}` ? ['SCRAM-SHA-1'] : [];
      }
    }
    return reply;
  }
}

// A positive number from the environment, or `fallback` when unset; anything else stops the start.
function positiveSetting(name, fallback) {
  const text = process.env[name];
  if (text === undefined || text === '') return fallback;
  const value = Number(text);
  if (!Number.isFinite(value) || value <= 0) {
    console.error(`mongo test server: ${name} must be a positive number, not "${text}"`);
    process.exit(2);
  }
  return value;
}

async function main() {
  const portText = process.argv[2] ?? process.env.QV_MONGO_PORT;
  const port = Number(portText);
  if (portText === undefined || portText === '' || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error('usage: server.mjs PORT (or set QV_MONGO_PORT)');
    process.exit(2);
  }
  const password = process.env.QV_MONGO_PASSWORD;
  if (!password) {
    console.error('mongo test server: QV_MONGO_PASSWORD must be set');
    process.exit(2);
  }
  const scram = new ScramSha1({
    user: process.env.QV_MONGO_USER || 'Tavelund_DSP',
    authSource: process.env.QV_MONGO_AUTH_SOURCE || 'Tavelund_DSP',
    password,
  });
  const retention = {
    keepSeconds: positiveSetting('QV_MONGO_KEEP_SECONDS', 4 * 3600),
    maxHeapMb: positiveSetting('QV_MONGO_MAX_HEAP_MB', 512),
  };
  const server = new AuthenticatingServer({ host: '127.0.0.1', port }, scram, retention);
  await server.start();
  server.quarterHours.start();

  let stopping = false;
  const stop = async () => {
    if (stopping) return;
    stopping = true;
    await server.stop();
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);

  console.log(`mongo test server ready on 127.0.0.1:${server.server.address().port}`);
}

main().catch((err) => {
  console.error(`mongo test server: ${err.stack || err}`);
  process.exit(1);
});
