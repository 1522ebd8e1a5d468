#ifndef HARVOLIN_SAVING_NATIVE_FILE_H_
#define HARVOLIN_SAVING_NATIVE_FILE_H_

#include <cstdint>

namespace harvolin {

/// An open file as the system names it, wide enough for either kind: a file
/// descriptor on POSIX systems, a file HANDLE on Windows.
using NativeFile = std::intptr_t;

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_NATIVE_FILE_H_
