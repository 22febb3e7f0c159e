/*
 * Helpers for tests that check XML output with libxml2. Each public call parses the whole document
 * again through Parse and holds it in a unique_ptr that frees it on return. Searches start at the
 * root element and go through the recursive Find or Count.
 */
#include "support/xml_check.h"

#include <libxml/chvalid.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlstring.h>

#include <memory>

namespace testsupport {
namespace {

struct FreeDoc {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, FreeDoc>;

// XML_PARSE_NONET forbids fetching external resources, and the NOERROR and NOWARNING flags keep
// the parser from printing; the message is taken from libxml2's last error instead.
Doc Parse(std::string_view document, std::string* error) {
  Doc doc(xmlReadMemory(document.data(), static_cast<int>(document.size()), "vast.xml", nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc && error) {
    const xmlError* last = xmlGetLastError();
    *error = last && last->message ? last->message : "not well-formed";
  }
  return doc;
}

// Searches depth first, a node before its children and the children before the next sibling, so
// the first match in document order is returned.
const xmlNode* Find(const xmlNode* node, std::string_view name) {
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(node->name)) return node;
    if (const xmlNode* inner = Find(node->children, name)) return inner;
  }
  return nullptr;
}

// Nested matches are counted too: in <a><a/></a>, counting "a" gives 2.
int Count(const xmlNode* node, std::string_view name) {
  int count = 0;
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(node->name)) ++count;
    count += Count(node->children, name);
  }
  return count;
}

}  // namespace

bool ParsesAsXml(std::string_view document, std::string& error) { return Parse(document, &error) != nullptr; }

bool FirstElementText(std::string_view document, std::string_view name, std::string& text) {
  Doc doc = Parse(document, nullptr);
  if (!doc) return false;
  const xmlNode* node = Find(xmlDocGetRootElement(doc.get()), name);
  if (!node) return false;
  // xmlNodeGetContent joins the text of all descendants, and its result must be released with
  // xmlFree.
  xmlChar* content = xmlNodeGetContent(node);
  text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return true;
}

bool FirstElementAttribute(std::string_view document, std::string_view name, std::string_view attribute,
                           std::string& value) {
  Doc doc = Parse(document, nullptr);
  if (!doc) return false;
  const xmlNode* node = Find(xmlDocGetRootElement(doc.get()), name);
  if (!node) return false;
  const std::string attribute_name(attribute);
  xmlChar* content = xmlGetProp(node, reinterpret_cast<const xmlChar*>(attribute_name.c_str()));
  // A missing attribute leaves `value` unchanged.
  if (!content) return false;
  value = reinterpret_cast<const char*>(content);
  xmlFree(content);
  return true;
}

int CountElements(std::string_view document, std::string_view name) {
  Doc doc = Parse(document, nullptr);
  return doc ? Count(xmlDocGetRootElement(doc.get()), name) : 0;
}

bool OnlyXmlChars(std::string_view text) {
  const auto* p = reinterpret_cast<const xmlChar*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    // A UTF-8 character takes at most 4 bytes. xmlGetUTF8Char reads at most `length` bytes and
    // sets it to the number it used.
    int length = static_cast<int>(left < 4 ? left : 4);
    const int c = xmlGetUTF8Char(p, &length);
    // "é" (0xC3 0xA9) gives c = 0xE9 with length 2 and is allowed. A lone 0x01 byte is a character
    // XML 1.0 forbids, and truncated or malformed UTF-8 gives a negative c.
    if (c < 0 || length <= 0 || !xmlIsCharQ(c)) return false;
    p += length;
    left -= static_cast<size_t>(length);
  }
  // Empty text passes.
  return true;
}

}  // namespace testsupport
