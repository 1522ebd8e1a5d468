#include "workbook/replacement_file.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace harvolin {

std::string ReplacementFile::failure_message(const std::filesystem::path& target,
                                             std::string_view reason) {
  std::string message = "Cannot save \"";
  // UTF-8 on every system (path::string() is the ANSI code page on Windows).
  const std::u8string name = target.u8string();
  message.append(reinterpret_cast<const char*>(name.data()), name.size());
  message += "\": ";
  message += reason;
  return message;
}

}  // namespace harvolin
