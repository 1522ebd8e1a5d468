#ifndef HARVOLIN_SAVING_POSITIONED_WRITE_H_
#define HARVOLIN_SAVING_POSITIONED_WRITE_H_

#include <cstdint>
#include <string_view>

#include "saving/native_file.h"

namespace harvolin {

/// Writes every byte of `bytes` to `file` from `offset` on, going on after
/// short or interrupted writes; the file's own position is not used. Throws
/// std::runtime_error whose message is the system's reason ("No space left
/// on device") when the system refuses a write.
void positioned_write(NativeFile file, std::uint64_t offset, std::string_view bytes);

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_POSITIONED_WRITE_H_
