/*
 * Builds the image-ad XML document in one reserved string. It writes the fixed head, then the
 * click and image URLs, the size and one beacon element per URL. The URLs go through
 * AppendXmlText, which drops characters XML forbids and turns & < > and quotes into entities.
 */
#include "qvmarkup/markup_image_ad.h"

#include <string>

#include "qvmarkup/escape.h"

namespace qvmarkup {
namespace {

constexpr std::string_view kHead =
    "<?xml version='1.0'?><ad xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' modelVersion='0.9'>"
    "<imageAd><clickUrl>";
// Closes the height and writes an empty additionalText before the beacons.
constexpr std::string_view kBeaconsOpen = "</height><additionalText></additionalText><beacons>";
constexpr std::string_view kTail = "</beacons></imageAd></ad>";

}  // namespace

std::string ImageAdXml(std::string_view click_url, std::string_view image_url, int64_t width, int64_t height,
                       std::initializer_list<std::string_view> beacons) {
  // 80 is an allowance for the tags between the fields and the two numbers.
  size_t size = kHead.size() + click_url.size() + image_url.size() + kBeaconsOpen.size() + kTail.size() + 80;
  // 17 is "<beacon>" (8) plus "</beacon>" (9).
  for (std::string_view beacon : beacons) size += beacon.size() + 17;
  std::string xml;
  xml.reserve(size + size / 8);
  xml.append(kHead);
  // A query's "&" becomes "&amp;", so the document stays well-formed.
  AppendXmlText(xml, click_url);
  xml.append("</clickUrl><imgUrl>");
  AppendXmlText(xml, image_url);
  xml.append("</imgUrl><width>");
  AppendDecimal(xml, width);
  xml.append("</width><height>");
  AppendDecimal(xml, height);
  xml.append(kBeaconsOpen);
  for (std::string_view beacon : beacons) {
    xml.append("<beacon>");
    AppendXmlText(xml, beacon);
    xml.append("</beacon>");
  }
  xml.append(kTail);
  return xml;
}

}  // namespace qvmarkup
