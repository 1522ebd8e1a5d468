/*
 * Repeats pwrite() until no bytes remain or the system refuses.
 */
#include "saving/positioned_write.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "saving/system_save_problem.h"

namespace harvolin {

void positioned_write(NativeFile file, std::uint64_t offset, std::string_view bytes) {
  const int fd = static_cast<int>(file);
  while (!bytes.empty()) {
    const ssize_t written =
        ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    // An interrupted call has written nothing, so the same bytes go again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that takes nothing without saying why is an I/O error.
      const int error = written < 0 ? errno : EIO;
      throw refusal_of(static_cast<unsigned long>(error));
    }
    // If 3 of 10 bytes at offset 100 were taken, the next pass writes 7 at 103.
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
}

}  // namespace harvolin
