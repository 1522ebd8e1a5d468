#include "saving/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace harvolin {
namespace {

/// Whether `fd` is open in this process.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

/// Opens the null device as `fd`, which is closed: open() takes the lowest
/// free number, and every lower standard one is open by then.
void open_null_device_as(int fd) {
  const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  if (opened == fd) return;
  const int error = opened < 0 ? errno : EBADF;
  if (opened >= 0) ::close(opened);
  throw std::runtime_error("Cannot open the null device for the closed standard stream " +
                           std::to_string(fd) + ": " +
                           std::generic_category().message(error));
}

}  // namespace

void keep_standard_descriptors_taken() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (!is_open(fd)) open_null_device_as(fd);
  }
}

}  // namespace harvolin
