// One parsed rule call of a limitation text, and the two call parsers.
//
// A call is written as the rule name, "(", the argument text, ")". The argument text is the values text, a comma
// and the operator; it is divided at its last comma only, so values may hold commas, "-" and "^" and stay whole
// ("IAB1-2,IAB3,==" gives the values "IAB1-2,IAB3" and the operator "=="). An argument text without a comma gives
// one argument, the whole text; "()" gives one empty argument.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qvrule {

// A rule call that cannot be evaluated: no "(", or a part that its rule reads is missing. It rejects only the
// campaign whose limitation holds it.
class MalformedCall : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a rule reads out of a call's values, kept with the compiled call (Command::Prepared).
struct PreparedBase {
  virtual ~PreparedBase() = default;
};

template <typename T>
struct PreparedHolder final : PreparedBase {
  explicit PreparedHolder(T v) : value(std::move(v)) {}
  T value;
};

struct Command {
  Command() = default;
  Command(const Command& other) : Name(other.Name), Args(other.Args), op(other.op), values(other.values) {}
  Command& operator=(const Command& other) {
    if (this != &other) *this = Command(other);
    return *this;
  }
  Command(Command&& other) noexcept
      : Name(std::move(other.Name)),
        Args(std::move(other.Args)),
        op(std::move(other.op)),
        values(std::move(other.values)),
        prepared_(other.prepared_.exchange(nullptr)) {}
  Command& operator=(Command&& other) noexcept {
    Name = std::move(other.Name);
    Args = std::move(other.Args);
    op = std::move(other.op);
    values = std::move(other.values);
    delete prepared_.exchange(other.prepared_.exchange(nullptr));
    return *this;
  }
  ~Command() { delete prepared_.load(); }

  std::string Name;
  std::vector<std::string> Args;  // the values text, then the operator when there is one

  // Derived once when the call is parsed, so that rules compare without re-deriving them per ad.
  std::optional<std::string> op;    // the operator: Args[1] unquoted and trimmed
  std::vector<std::string> values;  // the value list of Args[0] (text_rules.h)

  // The values text as written. Every parsed call has it.
  const std::string& ValuesText() const { return Args.front(); }

  // The operator; throws MalformedCall when the call has none.
  const std::string& Operator() const;

  // The rule's own reading of this call, built by `build() -> T` on first use and shared by every later
  // evaluation on any thread. A call belongs to one rule, so it is always read as the same T. When `build`
  // throws (a malformed call) nothing is kept and the next evaluation throws again.
  template <typename T, typename Build>
  const T& Prepared(Build&& build) const {
    PreparedBase* current = prepared_.load(std::memory_order_acquire);
    if (current == nullptr) {
      auto fresh = std::make_unique<PreparedHolder<T>>(build());
      PreparedBase* expected = nullptr;
      if (prepared_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) {
        current = fresh.release();
      } else {
        current = expected;  // another thread built the same reading first
      }
    }
    return static_cast<const PreparedHolder<T>*>(current)->value;
  }

  bool operator==(const Command& other) const {
    return Name == other.Name && Args == other.Args && op == other.op && values == other.values;
  }

 private:
  mutable std::atomic<PreparedBase*> prepared_{nullptr};
};

// The argument text runs from the first "(" to the next "(" or ")", or to the end of the call. Absent when the
// call has no "(".
std::optional<Command> StringCommandParser(std::string_view call);

// For user-agent calls, whose values may hold brackets: the argument text is everything after the first "("
// with the last ")" removed (text after that bracket stays). Absent when the call has no "(".
std::optional<Command> StringCommandParserUA(std::string_view call);

}  // namespace qvrule
