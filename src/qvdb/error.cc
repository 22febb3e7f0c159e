/*
 * Builds the no-rows error, a kind distinct from any coded failure.
 */
#include "qvdb/error.h"

namespace qvdb {

Error Error::NoRows() {
  Error error;
  error.kind_ = Kind::kNoRows;
  error.text_ = "no rows";
  return error;
}

}  // namespace qvdb
