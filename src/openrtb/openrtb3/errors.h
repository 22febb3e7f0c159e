// The fixed error values of the OpenRTB 3.0 model's checks. Like those of the 2.5 model they are constants:
// made before the process runs any code of its own, never changed, and compared by identity.
#pragma once

#include "openrtb/openrtb25/errors.h"

namespace openrtb3 {

// Both models' checks give the same kind of error: a fixed text.
using Error = openrtb25::Error;

extern const Error ErrInvalidItemID;
extern const Error ErrInvalidItemSpec;

}  // namespace openrtb3
