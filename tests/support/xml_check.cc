#include "support/xml_check.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace testsupport {
namespace {

struct FreeDoc {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, FreeDoc>;

Doc Parse(std::string_view document, std::string* error) {
  Doc doc(xmlReadMemory(document.data(), static_cast<int>(document.size()), "vast.xml", nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc && error) {
    const xmlError* last = xmlGetLastError();
    *error = last && last->message ? last->message : "not well-formed";
  }
  return doc;
}

const xmlNode* Find(const xmlNode* node, std::string_view name) {
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(node->name)) return node;
    if (const xmlNode* inner = Find(node->children, name)) return inner;
  }
  return nullptr;
}

}  // namespace

bool ParsesAsXml(std::string_view document, std::string& error) { return Parse(document, &error) != nullptr; }

bool FirstElementText(std::string_view document, std::string_view name, std::string& text) {
  Doc doc = Parse(document, nullptr);
  if (!doc) return false;
  const xmlNode* node = Find(xmlDocGetRootElement(doc.get()), name);
  if (!node) return false;
  xmlChar* content = xmlNodeGetContent(node);
  text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return true;
}

}  // namespace testsupport
