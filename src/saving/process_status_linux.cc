/*
 * Answers two questions about the process from /proc/self/status, each with a system call to fall
 * back on.
 */
#include "saving/process_status_linux.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iomanip>
#include <optional>
#include <string>
#include <string_view>

namespace harvolin {
namespace {

/// The number the line `field` ("CapEff:", "Umask:") of /proc/self/status
/// gives in `base` (16, 8); nothing where /proc cannot tell.
std::optional<unsigned long long> process_status_number(std::string_view field, int base) {
  std::ifstream status("/proc/self/status");
  std::string name;
  while (status >> name) {
    if (name != field) continue;
    unsigned long long number = 0;
    status >> std::setbase(base) >> number;
    if (!status) break;
    return number;
  }
  return std::nullopt;
}

}  // namespace

bool may_replace_others_files() {
  if (const auto effective = process_status_number("CapEff:", 16)) {
    // The field is a bit mask: CAP_FOWNER being 3, 0x8 yields 1 and 0x7 yields 0.
    return (*effective >> CAP_FOWNER) & 1U;
  }
  return ::geteuid() == 0;
}

mode_t current_umask() {
  if (const auto mask = process_status_number("Umask:", 8)) return static_cast<mode_t>(*mask & 0777);
  // umask() tells the old mask only by setting a new one, so a second call must restore it.
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mask;
}

}  // namespace harvolin
