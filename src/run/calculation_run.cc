/*
 * Carries one run from the entry texts to the saved workbook. run_calculation prints the board,
 * reads both numbers, then hands them to write_cycles, which draws and appends one tally at a
 * time; completion is reported only after the save has returned. Failures travel as exceptions,
 * and write_cycles turns std::bad_alloc into OutOfMemory.
 */
#include "run/calculation_run.h"

#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "run/out_of_memory.h"
#include "saving/working_folder.h"
#include "run/run_inputs.h"
#include "simulation/cycle_draw.h"
#include "simulation/prize_table.h"
#include "workbook/result_sheet.h"

namespace harvolin {
namespace {

void print_winning_board(std::ostream& out) {
  for (std::string_view line : winning_board()) out << line << '\n';
  out.flush();
}

/// `path` as UTF-8 on every system.
std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(reinterpret_cast<const char*>(name.data()), name.size());
}

/// Draws and tallies `cycle` cycles of `kazu` tickets into the sheet for
/// `target` and saves it; a run memory runs out for throws OutOfMemory,
/// saying what it was doing.
void write_cycles(const std::filesystem::path& target, std::int64_t cycle, std::int64_t kazu,
                  RandomEngine& engine) {
  using Stage = OutOfMemory::Stage;
  // Both variables live outside the try so that the handler can still read them once the sheet and
  // the draw are destroyed. in_place stays false when the ResultSheet constructor itself throws.
  Stage stage = Stage::kSheet;
  bool in_place = false;
  try {
    ResultSheet sheet(target);
    in_place = sheet.overwrites_in_place();
    sheet.write_header(cycle, kazu);
    stage = Stage::kDraw;
    CycleDraw draw(kazu);
    // With a cycle of 0 or less the loop is skipped, yet the sheet with its header is still saved.
    for (std::int64_t i = 1; i <= cycle; ++i) {
      stage = Stage::kDraw;
      const CycleTally tally = draw.next(engine);
      stage = Stage::kSheet;
      sheet.append_cycle(tally);
    }
    stage = Stage::kSave;
    sheet.save();
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(stage, utf8_of(target), in_place);
  }
}

}  // namespace

std::filesystem::path path_from_root(const std::filesystem::path& path) {
  if (path.is_absolute()) return path.lexically_normal();
  const std::optional<std::filesystem::path> folder = working_folder();
  return folder ? (*folder / path).lexically_normal() : path;
}

void run_calculation(RunHost& host, std::ostream& out, RandomEngine& engine,
                     const std::filesystem::path& output_path) {
  print_winning_board(out);

  const std::int64_t cycle = read_cycle_count(host.cycle_text());
  // The cycle count is read first because it decides whether a negative ticket count is accepted.
  const std::int64_t kazu = read_ticket_count(host.kazu_text(), cycle);

  write_cycles(path_from_root(output_path), cycle, kazu, engine);

  out << "Calculation completed" << std::endl;
  const std::string res = host.show_info("info", "Calculation Completed");
  out << "showinfo " << res << std::endl;
}

}  // namespace harvolin
