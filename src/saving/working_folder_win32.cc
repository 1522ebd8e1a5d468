#include "saving/working_folder.h"

#include <system_error>

namespace harvolin {

std::optional<std::filesystem::path> working_folder() {
  // Windows keeps a process's working folder from being removed.
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  return folder;
}

}  // namespace harvolin
