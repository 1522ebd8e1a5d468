#ifndef HARVOLIN_SAVING_SYSTEM_MESSAGE_WIN32_H_
#define HARVOLIN_SAVING_SYSTEM_MESSAGE_WIN32_H_

#include <string>

namespace harvolin {

/// Windows' own description of the error code `error` (a GetLastError()
/// value) in UTF-8, without the line break it ends with: "Access is denied.".
std::string system_message(unsigned long error);

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_SYSTEM_MESSAGE_WIN32_H_
