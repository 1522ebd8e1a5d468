#include "saving/replacement_file.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace harvolin {
namespace {

/// `path` as UTF-8 on every system (path::string() is the ANSI code page on
/// Windows).
std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(reinterpret_cast<const char*>(name.data()), name.size());
}

}  // namespace

std::string ReplacementFile::failure_message(const std::filesystem::path& target,
                                             std::string_view reason) {
  std::string message = "Cannot save \"";
  message += utf8_of(target);
  message += "\": ";
  message += reason;
  return message;
}

std::string ReplacementFile::failure_message(const std::filesystem::path& target,
                                             std::string_view reason, Route route) {
  std::string message = failure_message(target, reason);
  if (route != Route::kInPlace) return message;
  message += "; the earlier \"";
  message += utf8_of(target);
  message += "\" was already overwritten in place (its folder takes no new files) and is now "
             "incomplete";
  return message;
}

}  // namespace harvolin
