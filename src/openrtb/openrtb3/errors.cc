/*
 * Defines the two fixed 3.0 item errors, each a constant text.
 */
#include "openrtb/openrtb3/errors.h"

namespace openrtb3 {

constinit const Error ErrInvalidItemID{"openrtb: item ID missing"};
constinit const Error ErrInvalidItemSpec{"openrtb: item Spec missing"};

}  // namespace openrtb3
