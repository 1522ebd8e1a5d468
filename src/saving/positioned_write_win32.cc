#include "saving/positioned_write.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "saving/system_save_problem.h"

namespace harvolin {

void positioned_write(NativeFile file, std::uint64_t offset, std::string_view bytes) {
  const HANDLE handle = reinterpret_cast<HANDLE>(file);
  // WriteFile takes a DWORD of bytes at a time.
  constexpr std::size_t kMostPerWrite = std::size_t{1} << 30;
  while (!bytes.empty()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD wanted = static_cast<DWORD>(std::min(bytes.size(), kMostPerWrite));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), wanted, &written, &at)) {
      throw refusal_of(::GetLastError());
    }
    // A write that takes nothing without saying why is an I/O error.
    if (written == 0) throw refusal_of(ERROR_WRITE_FAULT);
    bytes.remove_prefix(written);
    offset += written;
  }
}

}  // namespace harvolin
