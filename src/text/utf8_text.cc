#include "text/utf8_text.h"

#include <cstddef>
#include <cstdint>

namespace harvolin {
namespace {

/// What a lead byte says of its sequence: how many bytes it has, the bits it
/// contributes, and the bounds of the byte after it. The bounds of the second
/// byte are what exclude overlong forms, surrogates and code points beyond
/// U+10FFFF; every later byte lies in 0x80..0xBF.
struct LeadByte {
  std::size_t length = 0;  // 0: no lead byte of well-formed UTF-8
  char32_t bits = 0;
  std::uint8_t second_min = 0x80;
  std::uint8_t second_max = 0xBF;
};

LeadByte read_lead_byte(std::uint8_t lead) {
  if (lead < 0x80) return {1, lead};
  if (lead < 0xC2) return {};  // a continuation byte, or an overlong two-byte form
  if (lead < 0xE0) return {2, char32_t(lead & 0x1F)};
  if (lead == 0xE0) return {3, 0, 0xA0, 0xBF};  // no overlong three-byte form
  if (lead == 0xED) return {3, 0xD, 0x80, 0x9F};  // no surrogate
  if (lead < 0xF0) return {3, char32_t(lead & 0x0F)};
  if (lead == 0xF0) return {4, 0, 0x90, 0xBF};  // no overlong four-byte form
  if (lead < 0xF4) return {4, char32_t(lead & 0x07)};
  if (lead == 0xF4) return {4, 4, 0x80, 0x8F};  // nothing beyond U+10FFFF
  return {};
}

bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::optional<Utf8Character> decode_utf8_character(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const LeadByte lead = read_lead_byte(bytes[0]);
  if (lead.length == 0 || text.size() < lead.length) return std::nullopt;
  if (lead.length > 1 && (bytes[1] < lead.second_min || bytes[1] > lead.second_max)) {
    return std::nullopt;
  }
  char32_t code_point = lead.bits;
  for (std::size_t k = 1; k < lead.length; ++k) {
    if (!is_continuation(bytes[k])) return std::nullopt;
    code_point = (code_point << 6) | (bytes[k] & 0x3F);
  }
  return Utf8Character{code_point, lead.length};
}

std::optional<std::u32string> decode_utf8(std::string_view text) {
  std::u32string code_points;
  code_points.reserve(text.size());
  while (!text.empty()) {
    const std::optional<Utf8Character> character = decode_utf8_character(text);
    if (!character) return std::nullopt;
    code_points.push_back(character->code_point);
    text.remove_prefix(character->length);
  }
  return code_points;
}

std::optional<std::size_t> utf16_length(std::string_view text) {
  std::size_t units = 0;
  while (!text.empty()) {
    const std::optional<Utf8Character> character = decode_utf8_character(text);
    if (!character) return std::nullopt;
    units += character->code_point > 0xFFFF ? 2 : 1;
    text.remove_prefix(character->length);
  }
  return units;
}

std::string_view utf8_prefix(std::string_view text, std::size_t most_bytes) {
  if (text.size() <= most_bytes) return text;
  std::size_t cut = most_bytes;
  while (cut > 0 && is_continuation(static_cast<std::uint8_t>(text[cut]))) --cut;
  return text.substr(0, cut);
}

}  // namespace harvolin
