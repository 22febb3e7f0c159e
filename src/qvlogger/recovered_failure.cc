#include "qvgetad/stage.h"

#include <exception>
#include <string>

#include "qvlogger/log.h"

namespace qvgetad {

void LogRecoveredFailure(const std::source_location& where) noexcept {
  try {
    std::string failure = "unknown failure";
    try {
      throw;
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
    }
    qvlogger::LogOperands(where.file_name(), static_cast<int>(where.line()), "Error occured : ", failure,
                          " Recovered from panic");
  } catch (...) {
    // Nothing is left to report through when even the log line cannot be made.
  }
}

}  // namespace qvgetad
