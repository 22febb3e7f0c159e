/*
 * Checks the SQL pieces and cache keys built for a banner search. SizeClause::FromFormats joins
 * width and height pairs with "or" inside one pair of parentheses, in the given order and without
 * checking the values. BannerCacheKey writes that clause with its spaces and parentheses removed,
 * then the exchange, the storage type and the pmp flag, all joined by underscores.
 * BannerCacheKey25 writes the width and height directly instead. BannerQuery adds a storage-type
 * condition only when a MIME type is given.
 */
#include "qvgetad_models/banner_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvgetad_models::SizeClause;

struct Format {
  int64_t W = 0;
  int64_t H = 0;
};

// Turns one MIME type, or none for a null pointer, into a storage type. The keys below show
// image/jpg as web, text/plain as txt and no type as NULL.
qvmime::StorageType Storage(const char* mime) {
  return qvmime::Mime_type(mime ? qvjson::List<std::string>{mime} : qvjson::List<std::string>{});
}

TEST(BannerQueryTest, SizeClauseJoinsTheFormatsInOrder) {
  struct Case {
    std::vector<Format> formats;
    std::string clause;
  };
  for (const Case& c : {
           Case{{{300, 250}, {728, 90}}, "((d.width = 300 and d.height = 250) or (d.width = 728 and d.height = 90))"},
           Case{{{320, 50}}, "((d.width = 320 and d.height = 50))"},
           Case{{{0, -1}}, "((d.width = 0 and d.height = -1))"},
           Case{{}, "()"},
       }) {
    EXPECT_EQ(SizeClause::FromFormats(c.formats).text(), c.clause);
  }
}

TEST(BannerQueryTest, CacheKeysAreMadeOfTheSearchInputs) {
  SizeClause two = SizeClause::FromFormats(std::vector<Format>{{300, 250}, {728, 90}});
  EXPECT_EQ(qvgetad_models::BannerCacheKey(two, 5, Storage("image/jpg"), 0),
            "d.width=300andd.height=250ord.width=728andd.height=90_5_web_0");
  EXPECT_EQ(qvgetad_models::BannerCacheKey(SizeClause::FromFormats(std::vector<Format>{}), 12, Storage(nullptr), 1),
            "_12_NULL_1");
  EXPECT_EQ(qvgetad_models::BannerCacheKey25(300, 250, 5, Storage("image/jpg"), 0), "300_250_5_web_0");
  EXPECT_EQ(qvgetad_models::BannerCacheKey25(0, 0, 5, Storage("text/plain"), -1), "0_0_5_txt_-1");
}

TEST(BannerQueryTest, TheStorageConditionStandsBetweenTheSizesAndTheBoundConditions) {
  SizeClause one = SizeClause::FromFormats(std::vector<Format>{{300, 250}});
  std::string with = qvgetad_models::BannerQuery(one, Storage("text/html"));
  EXPECT_NE(with.find(" AND d.status=0 AND ((d.width = 300 and d.height = 250)) and d.storagetype = 'html' and "
                      "c.is_pmp_enabled = ? and FIND_IN_SET(?, c.selected_dsp) and"),
            std::string::npos)
      << with;
  std::string without = qvgetad_models::BannerQuery(one, Storage(nullptr));
  EXPECT_NE(without.find(" AND ((d.width = 300 and d.height = 250)) and c.is_pmp_enabled = ? and"), std::string::npos)
      << without;
  // With no MIME type, no storage condition appears anywhere in the query.
  EXPECT_EQ(without.find("storagetype ="), std::string::npos);
}

}  // namespace
