/*
 * Answers the ads.txt check. ReadAds_txtfile rejects names that are not plain and fetches the
 * file's content through the ParsedFileCache, where ReadContent loads it weighted by its byte
 * count. It falls back to the second folder when the first is unreadable, then scans the content
 * with ListsSeller.
 */
#include "qvext/adstxt.h"

#include <memory>
#include <utility>

#include "qvextrafunc/whole_file.h"

namespace qvext {
namespace {

std::string InFolder(const std::string& folder, std::string_view name) {
  std::string path = folder;
  // A missing trailing slash is added: folder "/srv/ads" and name "x.txt" give "/srv/ads/x.txt".
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// The `index`-th comma-separated field of `line` (from 0); empty when the line has fewer.
std::string_view Field(std::string_view line, size_t index) {
  for (size_t i = 0; i < index; ++i) {
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos) return {};
    line.remove_prefix(comma + 1);
  }
  // For "a,b,c" and index 1 the loop drops "a," and the result is "b"; index 3 runs out of commas
  // and gives an empty field.
  return line.substr(0, line.find(','));
}

// The whole content of the file at `path`, its size as its weight.
qvextrafunc::ParsedFile ReadContent(const std::string& path) {
  qvextrafunc::ParsedFile file;
  auto content = std::make_shared<std::string>();
  if (!qvextrafunc::ReadWholeFile(path, *content, file.error)) return file;
  file.weight = content->size();
  file.value = std::move(content);
  return file;
}

}  // namespace

AdsTxtFiles::AdsTxtFiles(std::string folder, std::string second_folder, qvextrafunc::FileCacheLimits limits)
    : folder_(std::move(folder)), second_folder_(std::move(second_folder)), files_(ReadContent, limits, "qv-adstxt") {}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool ListsSeller(std::string_view content, std::string_view status, std::string_view auth_id, std::string_view pub_id) {
  while (!content.empty()) {
    const size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (Field(line, 1) == pub_id && Field(line, 2) == status && Field(line, 3) == auth_id) return true;
  }
  return false;
}

bool AdsTxtFiles::ReadAds_txtfile(std::string_view adstxtfile, std::string_view reqStatus, std::string_view reqAuthid,
                                  std::string_view reqPubid) const {
  if (!IsPlainFileName(adstxtfile)) return false;
  std::shared_ptr<const qvextrafunc::ParsedFile> file = files_.Get(InFolder(folder_, adstxtfile));
  // The second folder is tried only when the first yields a file without content. A null result, a
  // refused lookup, answers no without trying it.
  if (file && !file->value) file = files_.Get(InFolder(second_folder_, adstxtfile));
  if (!file || !file->value) return false;  // unreadable, or refused (the answer is then dropped)
  return ListsSeller(*static_cast<const std::string*>(file->value.get()), reqStatus, reqAuthid, reqPubid);
}

}  // namespace qvext
