#include "saving/working_folder.h"

#include <string>
#include <string_view>
#include <system_error>

namespace harvolin {

std::optional<std::filesystem::path> working_folder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  if (!error) return folder;
  // A removed working folder has no name for getcwd(); /proc still shows
  // the one it had, marked as removed.
  const std::filesystem::path shown = std::filesystem::read_symlink("/proc/self/cwd", error);
  if (error) return std::nullopt;
  constexpr std::string_view kRemoved = " (deleted)";
  std::string name = shown.string();
  if (name.ends_with(kRemoved)) name.resize(name.size() - kRemoved.size());
  if (name.empty() || name.front() != '/') return std::nullopt;
  return std::filesystem::path(name);
}

}  // namespace harvolin
