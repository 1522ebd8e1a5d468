/*
 * Builds the English message of an OutOfMemory from the stage, the file name and whether that file
 * was being overwritten, and keeps the same three for callers.
 */
#include "run/out_of_memory.h"

#include <string_view>
#include <utility>

namespace harvolin {
namespace {

std::string_view doing(OutOfMemory::Stage stage) {
  switch (stage) {
    case OutOfMemory::Stage::kDraw: return "drawing the cycles";
    case OutOfMemory::Stage::kSheet: return "writing the sheet";
    case OutOfMemory::Stage::kSave: return "saving the file";
  }
  // Reached only by a value that is none of the enumerators.
  return "running";
}

std::string message_of(OutOfMemory::Stage stage, const std::string& target,
                       bool earlier_incomplete) {
  std::string message = "Memory ran out while ";
  message += doing(stage);
  message += earlier_incomplete
                 ? "; the earlier \"" + target +
                       "\" was being overwritten in place (its folder takes no new files) and "
                       "is now incomplete"
                 : "; \"" + target + "\" is left as it was";
  message += ". Close other programs or ask for fewer cycles, then press Calculation again.";
  return message;
}

}  // namespace

// The base is initialized before the members, so message_of reads target before it is moved from.
OutOfMemory::OutOfMemory(Stage stage, std::string target, bool earlier_incomplete)
    : std::runtime_error(message_of(stage, target, earlier_incomplete)),
      stage_(stage),
      target_(std::move(target)),
      earlier_incomplete_(earlier_incomplete) {}

}  // namespace harvolin
