/*
 * Builds the text of the OpenRTB 3.0 banner statement and the two banner cache keys. BannerQuery
 * joins fixed SQL pieces around the size clause and an optional storage condition. Both key
 * builders start with their own size part and then call AppendKeyTail, so a 3.0 key and a 2.5 key
 * end the same way.
 */
#include "qvgetad_models/banner_query.h"

namespace qvgetad_models {
namespace {

// Ends in "AND ", so the size clause must come right after it. The select list gives the 21
// columns in the order the banner row reader expects them.
constexpr std::string_view kSelect =
    "SELECT d.bannerid AS ad_id,c.clientid as clientid,cl.clientname,d.campaignid AS placement_id,"
    "d.description AS name,d.storagetype AS storagetype,d.filename AS filename,d.imageurl AS imageurl,"
    "d.width AS width,d.height AS height,d.weight AS weight,d.url AS url,d.bannertext AS bannertext,"
    "c.compiledlimitation AS compiledlimitation,c.revenue as revenue,c.revenue_type as revenue_type,"
    "c.weight AS campaign_weight,d.htmltemplate as htmltemplate,c.is_pmp_enabled as pmp,c.deal_id as deal_id,"
    "(SELECT max(revenue) FROM rv_campaigns WHERE revenue < (SELECT MAX(revenue) FROM rv_campaigns)) as "
    "secondrevenue"
    " FROM rv_banners AS d left join rv_campaigns AS c on d.campaignid = c.campaignid inner join rv_clients as cl "
    "on c.clientid = cl.clientid WHERE c.revenue_type=1 AND c.status=0 AND c.budget_status = 0 AND d.status=0 AND ";

constexpr std::string_view kStorageCondition = " and d.storagetype = '";

// Its two placeholders take the private flag first and then the exchange id. That matches the
// argument order of the 3.0 DbQuery call.
constexpr std::string_view kTail =
    " and c.is_pmp_enabled = ? and FIND_IN_SET(?, c.selected_dsp) and (d.ext_bannertype != "
    "'bannerTypeHtml:oxHtml:native' or d.ext_bannertype IS NULL) and cl.payment_status = 0 and "
    "cl.qv_payment_method != 3 order by c.revenue desc";

// "_<exchange>_<storage>_<flag>", the end of both keys.
void AppendKeyTail(std::string& key, int64_t dsp_ids, qvmime::StorageType storage_type, int8_t is_pmp) {
  key += '_';
  detail::AppendDecimal(key, dsp_ids);
  key += '_';
  // A null storage type still writes its text here, so a search for any storage type never shares
  // a key with a search for one type.
  key += storage_type.text();
  key += '_';
  detail::AppendDecimal(key, is_pmp);
}

}  // namespace

std::string BannerQuery(const SizeClause& whQuery, qvmime::StorageType storage_type) {
  std::string query;
  query.reserve(kSelect.size() + whQuery.text().size() + kStorageCondition.size() + 8 + kTail.size());
  query += kSelect;
  query += whQuery.text();
  // A null storage type adds no condition, so banners of every storage type match. Otherwise its
  // text is written between single quotes into the statement.
  if (!storage_type.is_null()) {
    query += kStorageCondition;
    query += storage_type.text();
    query += '\'';
  }
  query += kTail;
  return query;
}

std::string BannerCacheKey(const SizeClause& whQuery, int64_t dsp_ids, qvmime::StorageType storage_type,
                           int8_t is_pmp) {
  std::string key;
  key.reserve(whQuery.text().size() + 32);
  // Keeps every other character: "((d.width = 300 and d.height = 250))" becomes
  // "d.width=300andd.height=250".
  for (char c : whQuery.text()) {
    if (c != ' ' && c != '(' && c != ')') key += c;
  }
  AppendKeyTail(key, dsp_ids, storage_type, is_pmp);
  return key;
}

std::string BannerCacheKey25(int64_t width_val, int64_t height_val, int64_t dsp_ids, qvmime::StorageType storage_type,
                             int8_t is_pmp) {
  std::string key;
  // Width and height lead as plain decimals joined by '_', before the shared exchange, storage and
  // flag tail.
  detail::AppendDecimal(key, width_val);
  key += '_';
  detail::AppendDecimal(key, height_val);
  AppendKeyTail(key, dsp_ids, storage_type, is_pmp);
  return key;
}

}  // namespace qvgetad_models
