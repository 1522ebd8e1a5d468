#include "workbook/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace harvolin {
namespace {

/// The directory that holds `target`; "." for a bare file name.
std::filesystem::path directory_of(const std::filesystem::path& target) {
  std::filesystem::path directory = target.parent_path();
  return directory.empty() ? std::filesystem::path(".") : directory;
}

/// The permission bits a plain create of a file would give: 0666 less the
/// process's umask. The umask can only be read by setting it, so it is set
/// back at once.
mode_t default_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

/// Writes everything of the file at `path` through to the disk.
/// Returns 0 or the errno of the failure.
int sync_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

std::string ReplacementFile::failure_message(const std::filesystem::path& target,
                                             std::string_view reason) {
  std::string message = "Cannot save \"";
  message += target.string();
  message += "\": ";
  message += reason;
  return message;
}

ReplacementFile::ReplacementFile(std::filesystem::path target)
    : target_(std::move(target)) {
  std::string file_name = ".";
  file_name += target_.filename().string();
  file_name += ".XXXXXX";
  const std::string name_template = (directory_of(target_) / file_name).string();
  std::vector<char> name(name_template.begin(), name_template.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    throw std::runtime_error(failure_message(target_, std::strerror(errno)));
  }
  path_ = std::filesystem::path(name.data());
  pending_ = true;
  // mkstemp creates the file for its owner alone; the result should carry the
  // permissions any other newly saved file gets.
  int error = ::fchmod(fd, default_file_mode()) == 0 ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    discard();
    throw std::runtime_error(failure_message(target_, std::strerror(error)));
  }
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::commit() {
  if (!pending_) {
    throw std::logic_error("The replacement for \"" + target_.string() +
                           "\" has already been committed or discarded");
  }
  if (const int error = sync_file(path_); error != 0) {
    discard();
    throw std::runtime_error(failure_message(target_, std::strerror(error)));
  }
  std::error_code rename_error;
  std::filesystem::rename(path_, target_, rename_error);
  if (rename_error) {
    discard();
    throw std::runtime_error(failure_message(target_, rename_error.message()));
  }
  pending_ = false;
  // Make the rename itself durable. The new file is in place whatever this
  // returns, so a failure here is no failure of the save.
  (void)sync_file(directory_of(target_));
}

void ReplacementFile::discard() noexcept {
  if (!pending_) return;
  pending_ = false;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace harvolin
