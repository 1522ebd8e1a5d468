#ifndef HARVOLIN_RUN_CALCULATION_RUN_H_
#define HARVOLIN_RUN_CALCULATION_RUN_H_

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "simulation/random_engine.h"

namespace harvolin {

/// The file every completed run writes, in the current working directory.
inline constexpr std::string_view kOutputFileName = "./output.xlsx";

/// What a run needs from the window that starts it.
class RunHost {
 public:
  virtual ~RunHost() = default;
  /// The current text of the cycles entry, as UTF-8.
  virtual std::string cycle_text() const = 0;
  /// The current text of the tickets-per-cycle entry, as UTF-8.
  virtual std::string kazu_text() const = 0;
  /// Shows the modal completion dialog and returns the name of the button
  /// that closed it ("ok").
  virtual std::string show_info(std::string_view title, std::string_view message) = 0;
};

/// `path` from the root, so that messages name the file wherever the
/// program was started from, also when its working folder has been removed
/// (as that folder was named); `path` itself where the system cannot tell.
std::filesystem::path path_from_root(const std::filesystem::path& path);

/// One whole run: prints the winning board to `out`, reads and parses the
/// two entry texts from `host`, draws and tallies every cycle with `engine`,
/// saves the result workbook to `output_path` (named from the root in the
/// messages of a failed save), prints "Calculation completed",
/// shows the completion dialog and prints "showinfo <answer>".
/// Throws on the first failure; nothing after the failing step happens, and
/// no file is written by a run that fails before the save. Refused entries
/// throw EntryRefusal, a file that cannot be saved SaveFailure, and a run
/// that memory runs out for OutOfMemory.
void run_calculation(RunHost& host, std::ostream& out, RandomEngine& engine,
                     const std::filesystem::path& output_path =
                         std::filesystem::path(kOutputFileName));

}  // namespace harvolin

#endif  // HARVOLIN_RUN_CALCULATION_RUN_H_
