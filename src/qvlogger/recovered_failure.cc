#include "qvlogger/recovered_failure.h"

#include <exception>
#include <string>

#include "qvlogger/log.h"

namespace qvlogger {

void LogRecoveredFailure(std::string_view what, const std::source_location& where) noexcept {
  try {
    LogOperands(where.file_name(), static_cast<int>(where.line()), "Error occured : ", what, " Recovered from panic");
  } catch (...) {
    // Nothing is left to report through when even the log line cannot be made.
  }
}

void LogCurrentFailure(const std::source_location& where) noexcept {
  std::string failure = "unknown failure";
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
    }
  } catch (...) {
  }
  LogRecoveredFailure(failure, where);
}

}  // namespace qvlogger
