// The banner stages of the bid pipelines: the candidate banner ads of one display impression (OpenRTB 2.5) or
// display placement (3.0).
//
// Each returns the list of its search (qvgetad_models/banner_search.h) and never throws. A failed search is
// logged as "Error : " and the error, and gives an empty list, as does any other failure (logged as
// "Error occured : " ... " Recovered from panic"). The exchange id is the one the pipeline identified the
// caller by (its "dsp_id"); `redisClient` is the process's one cache client.
#pragma once

#include <cstdint>

#include "json/list.h"
#include "openrtb/openrtb25/media.h"
#include "openrtb/openrtb25/pmp.h"
#include "openrtb/openrtb3/item.h"
#include "openrtb/openrtb3/placement.h"
#include "qvgetad/candidate_list.h"
#include "qvredis/redis_client.h"

namespace qvbannerad {

// The banners of any of the placement's display formats (`mimes` and `displayfmt` of the 3.0 display placement)
// and of the storage type its first MIME type implies, for the item's private flag and 3.0 deals. Writes the
// found list as a plain text dump and then "ddddddddddddddd" to standard output (debug lines). A placement
// without formats makes a statement the database rejects: the search fails and the list is empty.
qvgetad::CandidateList GetBannerads(const qvjson::List<std::string>& mimes,
                                    const qvjson::List<openrtb3::Displayfmt>& displayfmt, int64_t dsp_ids, int8_t pmp,
                                    const qvjson::List<openrtb3::Deal>& deals,
                                    const qvredis::RedisClient& redisClient) noexcept;

// The banners of the banner object's size (`w` x `h`, 0 when absent; its format list is not read) and of the
// storage type its first MIME type implies, for the impression's private flag and 2.5 deals.
qvgetad::CandidateList GetBannerads25(const openrtb25::Banner& imp, int64_t dsp_ids, int8_t pmp,
                                      const qvjson::List<openrtb25::Deal>& deals,
                                      const qvredis::RedisClient& redisClient) noexcept;

}  // namespace qvbannerad
