/*
 * Implements the advertiser and category lookups behind one pattern. Each builds a key from its
 * prefix and the id or value, returns an unexpired in-process entry if there is one, and otherwise
 * hands Redis a loader that runs a MySQL query. It keeps the result in the process only when the
 * answer was definite. The SQL texts are built once, on first use. The Remember calls write
 * straight into the in-process caches with no store behind them.
 */
#include "qvvideoad/vast_lookups.h"

#include <utility>

#include "qvdb/qvdb.h"
#include "qvredis/read_through.h"

namespace qvvideoad {
namespace {

// The capacity of each of the two in-process caches separately.
constexpr size_t kMaxLocalEntries = 20'000;

// The single placeholder is bound to the campaign id; the join ties the campaign to its client.
const std::string& AdvertiserQuery() {
  static const std::string query =
      "select cl.clientid as clientid,cl.clientname as name,c.expire_time as "
      "expire_time from " +
      std::string(client_table) + " as cl," + std::string(campaign_table) +
      " as c where c.clientid=cl.clientid and c.campaignid=?";
  return query;
}

const std::string& CategoryQuery() {
  static const std::string query = "select category_name from " + std::string(sitCat_table) + " where value=?";
  return query;
}

// A row, or a definite "no row"; anything else is a failure that must not be cached.
bool Definite(const qvdb::Error& err) { return !err || err.IsNoRows(); }

// Prefix and rest joined with no separator: prefix "qvvAdv" and campaign 42 give "qvvAdv42", the
// same key in the process and in Redis.
std::string KeyOf(std::string_view prefix, std::string_view rest) {
  std::string key;
  key.reserve(prefix.size() + rest.size());
  key.append(prefix).append(rest);
  return key;
}

}  // namespace

VastLookups::VastLookups(std::string_view advertiser_prefix, std::string_view category_prefix)
    : advertiser_prefix_(advertiser_prefix),
      category_prefix_(category_prefix),
      advertisers_({.capacity = kMaxLocalEntries, .lifetime = kLocalLifetime}),
      categories_({.capacity = kMaxLocalEntries, .lifetime = kLocalLifetime}) {}

Cadv VastLookups::Advertiser(int64_t campaign_id, const qvredis::RedisClient& redisClient, Clock::time_point now) {
  const std::string key = KeyOf(advertiser_prefix_, std::to_string(campaign_id));
  // An in-process hit returns without reaching Redis or MySQL.
  if (std::optional<Cadv> known = advertisers_.Find(key, now)) return std::move(*known);
  qvredis::Loaded<Cadv> found = qvredis::ReadThroughLoaded<Cadv>(redisClient, key, [&] {
    qvredis::Loaded<Cadv> loaded;
    qvdb::NullString expiry;
    qvdb::Error err =
        qvdb::DbQueryRow(AdvertiserQuery(), campaign_id).Scan(loaded.value.Clientid, loaded.value.Clientname, expiry);
    loaded.value.Clientexp = ExpiryFromDatabase(expiry.String);
    loaded.definite = Definite(err);
    return loaded;
  });
  // A failed query's values are still returned for this document, but they are left out of the
  // process cache so a later call tries again.
  if (found.definite) advertisers_.Put(key, found.value, now, found.local_lifetime);
  return std::move(found.value);
}

std::string VastLookups::CategoryName(std::string_view value, const qvredis::RedisClient& redisClient,
                                      Clock::time_point now) {
  const std::string key = KeyOf(category_prefix_, value);
  if (std::optional<Ccat> known = categories_.Find(key, now)) return std::move(known->Cname);
  qvredis::Loaded<Ccat> found = qvredis::ReadThroughLoaded<Ccat>(redisClient, key, [&] {
    qvredis::Loaded<Ccat> loaded;
    qvdb::Error err = qvdb::DbQueryRow(CategoryQuery(), value).Scan(loaded.value.Cname);
    loaded.definite = Definite(err);
    return loaded;
  });
  // Keyed like the advertiser, with the category value taking the place of the campaign id; the
  // same definite-only rule applies.
  if (found.definite) categories_.Put(key, found.value, now, found.local_lifetime);
  return std::move(found.value.Cname);
}

// Gives no lifetime, unlike the read-through path, which passes the lifetime Redis reported.
void VastLookups::Remember(int64_t campaign_id, Cadv advertiser, Clock::time_point now) {
  advertisers_.Put(KeyOf(advertiser_prefix_, std::to_string(campaign_id)), std::move(advertiser), now);
}

void VastLookups::RememberCategory(std::string_view value, std::string name, Clock::time_point now) {
  categories_.Put(KeyOf(category_prefix_, value), Ccat{std::move(name)}, now);
}

}  // namespace qvvideoad
