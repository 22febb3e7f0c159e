// The ads.txt check of the extension filter: whether a publisher's ads.txt file lists the seller.
//
// A file is looked up by a plain name (no "/", "\", NUL, "." or ".."; any other name counts as unreadable) in
// the ads.txt folder, else in the second folder; both are absolute paths. Its lines are cut at line feeds (a
// trailing carriage return dropped) and each line at commas, untrimmed. The answer is yes when some line holds
// the publisher id in its second field, the status text in its third and the authority id in its fourth, a
// missing field counting as empty; an unreadable file answers no. Files are read once and kept, checked again
// for changes off the request threads and bounded in number and bytes (qvextrafunc/parsed_file_cache.h); on a
// thread that may not wait, a file not kept yet answers no at once, its refusal noted for the caller.
#pragma once

#include <string>
#include <string_view>

#include "qvextrafunc/parsed_file_cache.h"

namespace qvext {

class AdsTxtFiles {
 public:
  // The weight of a file against `limits.max_weight` is its size in bytes.
  AdsTxtFiles(std::string folder, std::string second_folder, qvextrafunc::FileCacheLimits limits = {});

  bool ReadAds_txtfile(std::string_view adstxtfile, std::string_view reqStatus, std::string_view reqAuthid,
                       std::string_view reqPubid) const;

 private:
  const std::string folder_;
  const std::string second_folder_;
  qvextrafunc::ParsedFileCache files_;
};

// Whether `name` may name a file inside a folder: not empty, no path separator, NUL, "." or "..".
bool IsPlainFileName(std::string_view name);

// The answer for the content of one file.
bool ListsSeller(std::string_view content, std::string_view status, std::string_view auth_id, std::string_view pub_id);

}  // namespace qvext
