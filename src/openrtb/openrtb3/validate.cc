// The model's own check. It only reads the record and returns one of the fixed error values, or nullptr.
#include "openrtb/openrtb3/item.h"

namespace openrtb3 {

const Error* Item::Validate() const {
  if (ID.empty()) return &ErrInvalidItemID;
  if (!Spec) return &ErrInvalidItemSpec;
  return nullptr;
}

}  // namespace openrtb3
