// The native assets of a native ad, from the PHP-serialized parameters text of its banner row.
//
// The parameters are an associative array of texts: "title", "filename" (the main image) and "icon_image",
// "data_objects" (a JSON text, native_data_objects.h), and optionally "native_width", "native_height" and
// "is_icon_image". A member counts when it is there with a value other than null; an integer value counts as its
// decimal text.
#pragma once

#include "qvgetad/getad.h"

namespace qvgetad_models {

// Fills the native fields of `ad` from its `Parameters`: `Title` and `Length` (the title's bytes), `Filename`,
// `Icon_image` (empty when missing), `Is_icon_image` (when given), `Data_objects` (every data text, the price
// included; empty when missing), and `Width` and `Height` when the parameters give a native size (0 for one
// that is not an integer). Parameters that do not decode, or that lack the title or the main image, leave an ad
// that cannot be shown: the reason is logged and the result is false.
bool ApplyNativeParameters(qvgetad::GetAd& ad);

}  // namespace qvgetad_models
