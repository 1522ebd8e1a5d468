#ifndef HARVOLIN_WORKBOOK_XML_ESCAPE_H_
#define HARVOLIN_WORKBOOK_XML_ESCAPE_H_

#include <cstddef>
#include <string_view>

namespace harvolin {

/// Hands `text` to `append` (called with std::string_view pieces) with &, <,
/// > and " replaced by their XML entities, so that it can stand as an
/// element's text or as an attribute value in double quotes.
template <typename Append>
void append_xml_escaped(std::string_view text, Append&& append) {
  std::size_t plain_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      default: continue;
    }
    if (i > plain_start) append(text.substr(plain_start, i - plain_start));
    append(entity);
    plain_start = i + 1;
  }
  if (plain_start < text.size()) append(text.substr(plain_start));
}

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_XML_ESCAPE_H_
