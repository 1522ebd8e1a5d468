#ifndef HARVOLIN_WINDOW_DEMANGLED_TYPE_NAME_H_
#define HARVOLIN_WINDOW_DEMANGLED_TYPE_NAME_H_

#include <string>
#include <typeinfo>

namespace harvolin {

/// The name of `type` as its source spells it ("std::invalid_argument"), or
/// the compiler's own name for it when that cannot be turned into one. Each
/// compiler family has its implementation file, chosen by CMake.
std::string demangled_type_name(const std::type_info& type);

}  // namespace harvolin

#endif  // HARVOLIN_WINDOW_DEMANGLED_TYPE_NAME_H_
