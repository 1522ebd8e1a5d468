#include "text/visible_text.h"

#include <cstdio>
#include <optional>
#include <string>

#include "text/unicode_character.h"
#include "text/utf8_text.h"

namespace harvolin {
namespace {

/// Whether the code point `c` must not be written raw: a control character
/// (C0, DEL, C1), a line or paragraph separator, or a character that draws
/// nothing, so that a reader would not see it was there (the Unicode
/// controls that reorder the text around it among them).
bool is_hidden_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         is_default_ignorable(c);
}

/// The visible escape of the control character `c`.
std::string escape_of(char32_t c) {
  switch (c) {
    case U'\n': return "\\n";
    case U'\r': return "\\r";
    case U'\t': return "\\t";
    default: break;
  }
  char escape[12];
  if (c < 0x80) {
    std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
  } else if (c > 0xFFFF) {
    // Eight digits, so that no digit after it reads as part of it.
    std::snprintf(escape, sizeof escape, "\\U%08x", static_cast<unsigned>(c));
  } else {
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
  }
  return escape;
}

/// The byte `byte`, which is no part of a UTF-8 character, escaped.
std::string escape_of_byte(unsigned char byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(byte));
  return escape;
}

}  // namespace

std::string visible_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const std::optional<Utf8Character> character = decode_utf8_character(text);
    if (!character) {
      shown += escape_of_byte(static_cast<unsigned char>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    if (is_hidden_control(character->code_point)) {
      shown += escape_of(character->code_point);
    } else {
      shown.append(text.substr(0, character->length));
    }
    text.remove_prefix(character->length);
  }
  return shown;
}

}  // namespace harvolin
