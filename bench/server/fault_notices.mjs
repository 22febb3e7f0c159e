// The exchange's side after the auction, for the fault run's load (fault_load.mjs with LOAD_NOTICES): for every
// bid of an answer, its billing notice (burl), or, for every fourth answer, its loss notice (lurl) instead where
// the bid has one. The auction macros get the answer's values and a clearing price below the bid's price, and the
// notice goes over the connections of the protocol that carried the answer, to the bidder under test (the host in
// the notice URL is the bidder's public name). A notice answered 5xx, whose connection failed or that got no
// answer within the time limit is sent again after a back-off (0.1 s, doubling up to 2 s) until it is answered
// 2xx or the deadline passes, as exchanges do; any other answer is final.
//
// Its log, one line per answer with a bid and one per notice:
//   answer PROTOCOL BIDID
//   notice KIND PROTOCOL BIDID IMPID PRICE SENDS S503 ERRORS TIMEOUTS OUTCOME
// KIND is billing or loss; IMPID is percent-encoded; PRICE is the notice's clearing price (CPM); SENDS counts
// every send, and S503, ERRORS and TIMEOUTS the sends that got 503, a failed connection or no answer in time;
// OUTCOME is ack (a 2xx answer), sNNN (another final answer) or unsettled (no final answer by the deadline).
import fs from 'node:fs';

const LOSS_EVERY = 4;
const LOSS_REASON = '102'; // lost to a higher bid
const BACKOFF_MS = [100, 200, 400, 800, 1600, 2000];

// The notice URL with the auction macros filled in, each value percent-encoded as a query value.
function filled(url, values) {
  return url.replace(/\$\{AUCTION_[A-Z_]+\}/g, (macro) =>
    (macro in values ? encodeURIComponent(String(values[macro] ?? '')) : macro));
}

// A clearing price at or below the bid's price, as a second-price auction gives, to 1/10000 of the currency.
function clearingPrice(bidPrice) {
  return String(Math.floor((Number(bidPrice) || 0) * 0.8 * 10000) / 10000);
}

export class NoticeSender {
  constructor(timeoutMs) {
    this.timeoutMs = timeoutMs;
    this.answers = [];
    this.notices = [];
    this.pending = 0;
    this.answerCount = 0;
    this.deadline = Infinity;
    this.whenSettled = null;
  }

  // Reads one answer with a bid (its JSON text) and sends the notices of its bids over `sender`.
  answered(protocol, sender, text) {
    let answer;
    try {
      answer = JSON.parse(text);
    } catch {
      return;
    }
    if (typeof answer.bidid !== 'string') return;
    this.answers.push(`answer ${protocol} ${answer.bidid}`);
    const loss = this.answerCount++ % LOSS_EVERY === LOSS_EVERY - 1;
    for (const seatbid of answer.seatbid ?? []) {
      for (const bid of seatbid.bid ?? []) {
        const useLoss = loss && typeof bid.lurl === 'string';
        const url = useLoss ? bid.lurl : bid.burl;
        if (typeof url !== 'string') continue;
        const price = clearingPrice(bid.price);
        const target = new URL(filled(url, {
          '${AUCTION_ID}': answer.id,
          '${AUCTION_BID_ID}': answer.bidid,
          '${AUCTION_IMP_ID}': bid.impid,
          '${AUCTION_SEAT_ID}': seatbid.seat,
          '${AUCTION_AD_ID}': bid.adid,
          '${AUCTION_PRICE}': price,
          '${AUCTION_CURRENCY}': answer.cur,
          '${AUCTION_LOSS}': LOSS_REASON,
        }));
        const notice = {
          kind: useLoss ? 'loss' : 'billing', protocol, bidid: answer.bidid, impid: String(bid.impid ?? ''), price,
          path: target.pathname + target.search, sends: 0, s503: 0, errors: 0, timeouts: 0, outcome: 'unsettled',
        };
        this.notices.push(notice);
        this.pending += 1;
        this.send(notice, sender);
      }
    }
  }

  send(notice, sender) {
    notice.sends += 1;
    let finished = false;
    let timer = null;
    const finish = (status) => {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      if (status >= 200 && status < 300) {
        this.settle(notice, 'ack');
        return;
      }
      if (status === 503) notice.s503 += 1;
      else if (status === 0) notice.errors += 1;
      else if (status === -1) notice.timeouts += 1;
      if (status > 0 && status < 500) {
        this.settle(notice, `s${status}`);
        return;
      }
      const wait = BACKOFF_MS[Math.min(notice.sends - 1, BACKOFF_MS.length - 1)];
      if (Date.now() + wait < this.deadline) setTimeout(() => this.send(notice, sender), wait);
      else this.settle(notice, 'unsettled');
    };
    const cancel = sender.send({ method: 'GET', path: notice.path, headers: {} }, (status) => finish(status));
    if (finished) return;
    timer = setTimeout(() => { finish(-1); cancel(); }, this.timeoutMs);
  }

  settle(notice, outcome) {
    notice.outcome = outcome;
    this.pending -= 1;
    if (this.pending === 0) this.whenSettled?.();
  }

  // Resolves once every notice has its final answer, or at `deadline` (ms since the epoch), after which a notice
  // still waiting for its answer or its next send stays unsettled.
  finish(deadline) {
    this.deadline = deadline;
    return new Promise((resolve) => {
      if (this.pending === 0) {
        resolve();
        return;
      }
      this.whenSettled = resolve;
      setTimeout(resolve, Math.max(0, deadline - Date.now()));
    });
  }

  write(file) {
    const lines = this.notices.map((n) => ['notice', n.kind, n.protocol, n.bidid, encodeURIComponent(n.impid), n.price,
      n.sends, n.s503, n.errors, n.timeouts, n.outcome].join(' '));
    fs.writeFileSync(file, `${[...this.answers, ...lines].join('\n')}\n`);
  }
}
