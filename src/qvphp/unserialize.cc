/*
 * Parses PHP serialize() text into a Value tree of nulls, booleans, integers, floats, byte strings
 * and arrays of keyed members. A single Parser moves a pointer through the input by recursive
 * descent. Each reader consumes its own part and returns false once a failure has been recorded
 * with its byte offset. Unserialize clears the value on failure, so the caller gets either a
 * complete tree or an empty Value with the error text. Nesting is limited by kMaxDepth, and array
 * counts are checked against the remaining input before anything is reserved.
 */
#include "qvphp/unserialize.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>

namespace qvphp {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // depth counts enclosing arrays; only the array case raises it.
  bool ReadValue(Value& out, int depth) {
    if (AtEnd()) return Fail("truncated input");
    const char type = *p_;
    // Null is written "N;" with no colon, so it is handled before the ':' that every other type
    // requires.
    if (type == 'N') {
      ++p_;
      return Expect(';');
    }
    if (type != 'b' && type != 'i' && type != 'd' && type != 's' && type != 'a') {
      return Fail("an unknown value type");
    }
    ++p_;
    if (!Expect(':')) return false;
    switch (type) {
      case 'b':
        // Exactly one digit is accepted: "b:1;" gives true, "b:0;" false, anything else fails.
        if (AtEnd() || (*p_ != '0' && *p_ != '1')) return Fail("a boolean that is not 0 or 1");
        out.kind = Value::Kind::kBool;
        out.boolean = *p_++ == '1';
        return Expect(';');
      case 'i':
        out.kind = Value::Kind::kInt;
        return ReadInteger(out.integer, ';');
      case 'd':
        out.kind = Value::Kind::kFloat;
        return ReadFloat(out.number);
      case 's':
        out.kind = Value::Kind::kString;
        return ReadStringBody(out.text) && Expect(';');
      default:
        out.kind = Value::Kind::kArray;
        // Arrays end with '}' and no semicolon, unlike every scalar, so no ';' is expected here.
        return ReadArrayBody(out.members, depth + 1);
    }
  }

  const std::string& error() const { return error_; }

 private:
  bool AtEnd() const { return p_ >= end_; }
  size_t Remaining() const { return static_cast<size_t>(end_ - p_); }

  // Only the first message is kept, with the offset where parsing first went wrong. For example,
  // "b:2;" fails with "a boolean that is not 0 or 1 at offset 2".
  bool Fail(std::string_view what) {
    if (error_.empty()) {
      error_ = "php unserialize: ";
      error_ += what;
      error_ += " at offset ";
      error_ += std::to_string(p_ - begin_);
    }
    return false;
  }

  bool Expect(char c) {
    if (AtEnd()) return Fail("truncated input");
    if (*p_ != c) return Fail(std::string("expected '") + c + "'");
    ++p_;
    return true;
  }

  // The text up to `stop` (not included), which must follow within the input; the stop byte is consumed.
  bool Token(char stop, std::string_view& token) {
    // Only scans: p_ stays put until Pass, so a caller that rejects the token reports the token's
    // start offset.
    const char* at = p_;
    while (at < end_ && *at != stop) ++at;
    if (at == end_) return Fail("truncated input");
    token = std::string_view(p_, static_cast<size_t>(at - p_));
    return true;
  }

  // Consumes a token and its stop byte.
  void Pass(std::string_view token) { p_ = token.data() + token.size() + 1; }

  bool ReadInteger(int64_t& out, char stop) {
    std::string_view token;
    if (!Token(stop, token)) return false;
    std::string_view digits = token;
    // from_chars takes no '+', so one is stripped here. "++5" still fails, while "-5" reaches
    // from_chars unchanged.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+') return Fail("an integer without digits");
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    // The value must fit int64_t; larger digit runs fail rather than wrap.
    if (ec == std::errc::result_out_of_range) return Fail("an integer out of range");
    if (ec != std::errc() || end != digits.data() + digits.size()) return Fail("an integer that is not a number");
    Pass(token);
    return true;
  }

  // A length or count: decimal digits only.
  bool ReadCount(size_t& out, char stop) {
    std::string_view token;
    if (!Token(stop, token)) return false;
    // from_chars into the unsigned size_t rejects a sign, so "-1" fails as not a number.
    if (token.empty()) return Fail("a length without digits");
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), out);
    if (ec == std::errc::result_out_of_range) return Fail("a length out of range");
    if (ec != std::errc() || end != token.data() + token.size()) return Fail("a length that is not a number");
    Pass(token);
    return true;
  }

  bool ReadFloat(double& out) {
    std::string_view token;
    if (!Token(';', token)) return false;
    // The special spellings are matched before any sign is stripped. "+INF" therefore becomes
    // "INF" below and fails the leading-character check.
    if (token == "INF") {
      out = std::numeric_limits<double>::infinity();
    } else if (token == "-INF") {
      out = -std::numeric_limits<double>::infinity();
    } else if (token == "NAN") {
      out = std::numeric_limits<double>::quiet_NaN();
    } else {
      std::string_view digits = token;
      if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
      // A digit or point must lead (after a sign): from_chars would also take "inf" and "nan" in other
      // spellings, and PHP writes only the three above.
      const size_t lead = !digits.empty() && digits.front() == '-' ? 1 : 0;
      // ".5" and "-.5" pass this check; "-" alone fails because nothing follows the sign.
      if (digits.size() <= lead || !((digits[lead] >= '0' && digits[lead] <= '9') || digits[lead] == '.')) {
        return Fail("a float that is not a number");
      }
      // from_chars uses the general format, so exponents such as "1.0E+25" parse as well.
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
      if (ec == std::errc::result_out_of_range) return Fail("a float out of range");
      if (ec != std::errc() || end != digits.data() + digits.size()) return Fail("a float that is not a number");
    }
    Pass(token);
    return true;
  }

  // <length>:"<bytes>" of a string, after its "s:".
  bool ReadStringBody(std::string& out) {
    size_t length = 0;
    if (!ReadCount(length, ':')) return false;
    if (!Expect('"')) return false;
    // length counts bytes and is checked before the copy, so an oversized length fails instead of
    // reading past the end. For example, s:3:"abc"; reads abc and then needs the closing quote.
    if (length > Remaining()) return Fail("a string longer than the input");
    out.assign(p_, length);
    p_ += length;
    return Expect('"');
  }

  bool ReadKey(std::string& key) {
    // A key needs at least its type letter and ':', so two bytes must remain before p_[1] is read.
    if (Remaining() < 2 || p_[1] != ':') return Fail(AtEnd() ? "truncated input" : "an array key is malformed");
    const char type = *p_;
    p_ += 2;
    if (type == 's') return ReadStringBody(key) && Expect(';');
    if (type == 'i') {
      int64_t number = 0;
      if (!ReadInteger(number, ';')) return false;
      // Integer keys are stored as decimal text, so i:7; and s:1:"7"; give the same key, and "+7"
      // becomes "7".
      key = std::to_string(number);
      return true;
    }
    // Steps back over the type letter and colon so the error offset points at the key's start.
    p_ -= 2;
    return Fail("an array key that is neither an integer nor a string");
  }

  // <count>:{<key><value>...} of an array, after its "a:".
  bool ReadArrayBody(std::vector<Member>& members, int depth) {
    // depth is checked before anything is read, so a too-deep array fails at its count.
    if (depth > kMaxDepth) return Fail("arrays nested too deeply");
    size_t count = 0;
    if (!ReadCount(count, ':')) return false;
    if (!Expect('{')) return false;
    // Every entry takes at least six bytes ("i:0;N;"): a count the input cannot hold fails here, before
    // anything of that size is allocated.
    if (count > Remaining() / 6) return Fail("an array count larger than the input");
    members.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      Member& member = members.emplace_back();
      // The member is appended before it is parsed, so a failure leaves a partial member, which
      // Unserialize then discards with the whole value.
      if (!ReadKey(member.key) || !ReadValue(member.value, depth)) return false;
    }
    return Expect('}');
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  std::string error_;
};

}  // namespace

const Value* Value::Find(std::string_view key) const {
  if (kind != Kind::kArray) return nullptr;
  // Searching from the end makes a repeated key yield its last value. For example,
  // a:2:{s:1:"k";i:1;s:1:"k";i:2;} gives 2 for "k".
  for (size_t i = members.size(); i-- > 0;) {
    if (members[i].key == key) return &members[i].value;
  }
  return nullptr;
}

Result Unserialize(std::string_view text) {
  Result result;
  Parser parser(text);
  if (!parser.ReadValue(result.value, 0)) {
    result.error = parser.error();
    // The partly built value is replaced, so a failed parse returns the error with an empty Value.
    result.value = Value();
  }
  return result;
}

}  // namespace qvphp
