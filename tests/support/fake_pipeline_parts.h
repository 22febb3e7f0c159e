// Stand-ins for what a bid pipeline calls beyond itself: a store that keeps everything in memory, stages that
// answer from a table of candidate lists, and a VAST builder that writes a one-line document. They record what
// the pipeline asked, so tests can check it; any call can be made to throw.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qvad/pipeline_parts.h"
#include "qvextrafunc/store_backoff.h"
#include "qvlogger/log.h"

namespace support {

struct StoredResponse {
  int64_t dsp_id = 0;
  int64_t ad_id = 0;
  std::string json;
};

class FakeBidStore final : public qvad::BidStore {
 public:
  // Accounts by (name, key).
  std::map<std::pair<std::string, std::string>, qvad::ExchangeAccount> accounts;
  std::optional<std::string> account_failure;  // set: every account lookup fails with this text
  bool accounts_known = true;                  // false: no account is known without a round trip (KnownAccount)
  bool records_requests = true;                // false: every request fails to be recorded
  std::string bid_id = "25aaaaaaaaaaaaaaaaaaaaaaaa_20261214143";
  std::string unrecorded_bid_id = "25bbbbbbbbbbbbbbbbbbbbbbbb_20261214143";
  std::map<std::string, qvad::SyncPreference> preferences;  // by cookie id
  bool preferences_at_hand = true;  // false: a preference is taken only by waiting for it (TakeIfAtHand declines)

  // What the pipeline did.
  mutable std::vector<int64_t> recorded_dsp_ids;
  mutable std::vector<std::string> sync_lookups;  // the cookie ids of the preference reads begun
  mutable std::vector<StoredResponse> responses;
  // The order of the request record and the preference read: "sync started", "recorded" (whether or not it
  // could be), then "sync taken" or "sync dropped" (the handle gone untaken).
  mutable std::vector<std::string> steps;

  qvad::ExchangeAccount Account(std::string_view dsp_name, std::string_view key) const override {
    if (account_failure) {
      qvad::ExchangeAccount failed;
      failed.store_failure = account_failure;
      return failed;
    }
    auto it = accounts.find({std::string(dsp_name), std::string(key)});
    return it == accounts.end() ? qvad::ExchangeAccount{} : it->second;
  }
  std::optional<qvad::ExchangeAccount> KnownAccount(std::string_view dsp_name, std::string_view key) const override {
    if (!accounts_known) return std::nullopt;
    return Account(dsp_name, key);
  }
  std::unique_ptr<qvad::RecordedRequest> RecordRequest(int64_t dsp_id, const openrtb25::BidRequest&) const override {
    return Record(dsp_id);
  }
  std::unique_ptr<qvad::RecordedRequest> RecordRequest(int64_t dsp_id, const openrtb3::Request&) const override {
    return Record(dsp_id);
  }
  std::string UnrecordedBidId(qvad::OpenRtbVersion) const override { return unrecorded_bid_id; }
  // The read is back at once.
  std::unique_ptr<qvad::PendingSyncPreference> StartCookieSync(const std::string& cookieid,
                                                               std::function<void()> back) const override {
    sync_lookups.push_back(cookieid);
    steps.push_back("sync started");
    auto it = preferences.find(cookieid);
    auto pending = std::make_unique<PendingSync>(*this, it == preferences.end() ? qvad::SyncPreference{} : it->second);
    if (back) back();
    return pending;
  }

 private:
  class PendingSync final : public qvad::PendingSyncPreference {
   public:
    PendingSync(const FakeBidStore& store, qvad::SyncPreference preference) : store_(store), preference_(preference) {}
    ~PendingSync() override {
      if (!taken_) store_.steps.push_back("sync dropped");
    }
    qvad::SyncPreference Take() override {
      taken_ = true;
      store_.steps.push_back("sync taken");
      return preference_;
    }
    std::optional<qvad::SyncPreference> TakeIfAtHand() override {
      if (!store_.preferences_at_hand) return std::nullopt;
      return Take();
    }

   private:
    const FakeBidStore& store_;
    qvad::SyncPreference preference_;
    bool taken_ = false;
  };

  class Recorded final : public qvad::RecordedRequest {
   public:
    Recorded(const FakeBidStore& store, std::string bid_id) : store_(store), bid_id_(std::move(bid_id)) {}
    const std::string& BidId() const override { return bid_id_; }
    bool RecordResponse(int64_t dsp_id, int64_t ad_id, std::string& json, AfterRecord& then, bool) const override {
      store_.responses.push_back({dsp_id, ad_id, json});
      std::exchange(then, nullptr)(true, std::exchange(json, {}));
      return true;
    }

   private:
    const FakeBidStore& store_;
    std::string bid_id_;
  };

  std::unique_ptr<qvad::RecordedRequest> Record(int64_t dsp_id) const {
    recorded_dsp_ids.push_back(dsp_id);
    steps.push_back("recorded");
    if (!records_requests) return nullptr;
    return std::make_unique<Recorded>(*this, bid_id);
  }
};

// Stages answering from `ads`, keyed by impression or item id and media kind. A stage named in `throw_in`
// for an impression or item throws instead. The search of an impression or item named in `asks_store` goes to a
// store first, as a search whose lists are not kept in the process does: refused where no store may be waited
// for, it logs "search: store refused" and finds nothing.
class FakeStages final : public qvgetad::Stages {
 public:
  enum class Stage { kSearch, kTargeting, kSource, kExtension, kMetric };

  std::map<std::pair<std::string, qvgetad::MediaKind>, qvgetad::CandidateList> ads;
  std::map<std::string, Stage> throw_in;           // by impression or item id
  std::set<std::string> asks_store;                // by impression or item id
  std::set<qvgetad::MediaKind> always_asks_store;  // SearchAlwaysAsksStores
  mutable std::vector<Stage> ran;                  // every stage called, in order

  qvgetad::CandidateList Search(const qvgetad::StageInput& in) const override {
    Enter(Stage::kSearch, in);
    if (asks_store.contains(Id(in)) && !store_.Admit()) {
      QV_LOG("search: store refused");
      return {};
    }
    auto it = ads.find({Id(in), in.kind()});
    return it == ads.end() ? qvgetad::CandidateList{} : it->second;
  }
  bool SearchAlwaysAsksStores(qvgetad::MediaKind kind) const override { return always_asks_store.contains(kind); }
  qvgetad::CandidateList Targeting(qvgetad::CandidateList list, const qvgetad::StageInput& in) const override {
    Enter(Stage::kTargeting, in);
    return list;
  }
  qvgetad::CandidateList SourceFilter(qvgetad::CandidateList list, const qvgetad::StageInput& in) const override {
    Enter(Stage::kSource, in);
    return list;
  }
  qvgetad::CandidateList ExtensionFilter(qvgetad::CandidateList list, const qvgetad::StageInput& in) const override {
    Enter(Stage::kExtension, in);
    return list;
  }
  qvgetad::CandidateList MetricFilter(qvgetad::CandidateList list, const qvgetad::StageInput& in) const override {
    Enter(Stage::kMetric, in);
    return list;
  }

  static std::string Id(const qvgetad::StageInput& in) { return in.imp25() ? in.imp25()->ID : in.item3()->ID; }

 private:
  qvextrafunc::StoreBackoff store_{std::chrono::milliseconds(0), [] { return true; }};

  void Enter(Stage stage, const qvgetad::StageInput& in) const {
    ran.push_back(stage);
    auto it = throw_in.find(Id(in));
    if (it != throw_in.end() && it->second == stage) throw std::runtime_error("stage failed");
  }
};

// "<VAST>" ad id "</VAST>", skippable; throws for the impression or item id `throw_for`. Keeps the prices it
// was asked to state, in call order.
class FakeVastBuilder final : public qvad::VastBuilder {
 public:
  std::string throw_for;
  mutable std::vector<double> prices;

  qvad::VastDocument Build(const qvgetad::GetAd& ad, const qvgetad::StageInput& in, const std::string&,
                           const std::string&, double price) const override {
    prices.push_back(price);
    if (FakeStages::Id(in) == throw_for) throw std::runtime_error("vast failed");
    return {"<VAST>" + std::to_string(ad.Ad_id) + "</VAST>", 1};
  }
};

// A candidate ad that bids: client "Blue Sky" (12), web storage with a 300x250 image, revenue type 1.
inline qvgetad::GetAd PricedAd(int64_t id, int64_t campaign, std::string revenue,
                               std::optional<std::string> second = std::nullopt) {
  qvgetad::GetAd ad;
  ad.Ad_id = id;
  ad.Placement_id = campaign;
  ad.Clientid = 12;
  ad.Clientname = "Blue Sky";
  ad.Storagetype = "web";
  ad.Filename = "creative.jpg";
  ad.Url = "https://advertiser.example/landing";
  ad.Width = 300;
  ad.Height = 250;
  ad.Revenue = std::move(revenue);
  if (second) ad.SecondRevenue = {*second, true};
  ad.Revenue_type = 1;
  return ad;
}

// The three fakes as one set of pipeline parts.
struct FakePipelineParts {
  FakeBidStore store;
  FakeStages stages;
  FakeVastBuilder vast;
  qvad::PipelineParts parts;

  FakePipelineParts() {
    parts.bases = qvmarkup::UrlBases::ForHost("bidder.example");
    parts.notice_secret = "secret";
    parts.store = &store;
    parts.stages = &stages;
    parts.vast = &vast;
  }
  FakePipelineParts(const FakePipelineParts&) = delete;
  FakePipelineParts& operator=(const FakePipelineParts&) = delete;
};

}  // namespace support
