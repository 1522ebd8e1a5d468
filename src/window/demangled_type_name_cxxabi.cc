// GCC and Clang: type_info::name() is the Itanium C++ ABI's mangled name,
// which the ABI's runtime demangles.

#include "window/demangled_type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace harvolin {

std::string demangled_type_name(const std::type_info& type) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace harvolin
