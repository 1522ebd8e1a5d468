#include "saving/temporary_name.h"

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>

namespace harvolin {
namespace {

/// What every temporary name ends with, so that the program knows its own.
constexpr std::string_view kSuffix = ".harvolin-tmp";
/// The characters of the random part of a temporary name.
constexpr std::string_view kNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
/// How many of them a temporary name holds.
constexpr std::size_t kUniqueLength = 6;
/// What a temporary name adds to the target's: two dots, XXXXXX, the suffix.
constexpr std::size_t kDecoration = 2 + kUniqueLength + kSuffix.size();

/// `ascii` in the characters of the system's names.
template <class Char>
std::basic_string<Char> widened(std::string_view ascii) {
  return std::basic_string<Char>(ascii.begin(), ascii.end());
}

/// The part of a temporary name before XXXXXX: ".<target name>.", the name cut
/// short so that the whole stays within kLongestFileName.
template <class Char>
std::basic_string<Char> head_for(std::basic_string_view<Char> target_name) {
  std::basic_string<Char> head(1, Char('.'));
  head += target_name.substr(0, kLongestFileName - kDecoration);
  head += Char('.');
  return head;
}

/// Whether `part` could be the random part of a temporary name.
template <class Char>
bool is_unique_part(std::basic_string_view<Char> part) {
  return part.size() == kUniqueLength && std::all_of(part.begin(), part.end(), [](Char c) {
           const auto unit = static_cast<std::make_unsigned_t<Char>>(c);
           return unit < 0x80 && kNameCharacters.find(static_cast<char>(unit)) != kNameCharacters.npos;
         });
}

template <class Char>
std::basic_string<Char> make_name(std::basic_string_view<Char> target_name,
                                  std::mt19937_64& random) {
  std::basic_string<Char> name = head_for(target_name);
  for (std::size_t i = 0; i < kUniqueLength; ++i) {
    name += Char(kNameCharacters[random() % kNameCharacters.size()]);
  }
  name += widened<Char>(kSuffix);
  return name;
}

template <class Char>
bool is_name_for(std::basic_string_view<Char> candidate, std::basic_string_view<Char> target_name,
                 SameName<Char> same) {
  const std::basic_string<Char> head = head_for(target_name);
  const std::basic_string<Char> suffix = widened<Char>(kSuffix);
  if (candidate.size() != head.size() + kUniqueLength + suffix.size()) return false;
  const auto same_as = [same](std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    return same != nullptr ? same(a, b) : a == b;
  };
  return same_as(candidate.substr(0, head.size()), head) &&
         is_unique_part(candidate.substr(head.size(), kUniqueLength)) &&
         same_as(candidate.substr(head.size() + kUniqueLength), suffix);
}

}  // namespace

std::string temporary_name_for(std::string_view target_name, std::mt19937_64& random) {
  return make_name(target_name, random);
}

std::wstring temporary_name_for(std::wstring_view target_name, std::mt19937_64& random) {
  return make_name(target_name, random);
}

bool is_temporary_name_for(std::string_view candidate, std::string_view target_name,
                           SameName<char> same) {
  return is_name_for(candidate, target_name, same);
}

bool is_temporary_name_for(std::wstring_view candidate, std::wstring_view target_name,
                           SameName<wchar_t> same) {
  return is_name_for(candidate, target_name, same);
}

}  // namespace harvolin
