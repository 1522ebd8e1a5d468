#include "workbook/replacement_file.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace harvolin {

std::string ReplacementFile::failure_message(const std::filesystem::path& target,
                                             std::string_view reason) {
  std::string message = "Cannot save \"";
  message += target.string();
  message += "\": ";
  message += reason;
  return message;
}

}  // namespace harvolin
