#include "run/calculation_run.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <string>

#include "run/run_inputs.h"
#include "simulation/cycle_draw.h"
#include "simulation/prize_table.h"
#include "workbook/result_sheet.h"

namespace harvolin {
namespace {

/// `path` from the root, so that every message names the file wherever the
/// program was started from; `path` itself where the working folder cannot
/// be told (the save then reports why).
std::filesystem::path full_path_of(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal();
}

void print_winning_board(std::ostream& out) {
  for (std::string_view line : winning_board()) out << line << '\n';
  out.flush();
}

}  // namespace

void run_calculation(RunHost& host, std::ostream& out, RandomEngine& engine,
                     const std::filesystem::path& output_path) {
  print_winning_board(out);

  const std::int64_t cycle = read_cycle_count(host.cycle_text());
  const std::int64_t kazu = read_ticket_count(host.kazu_text(), cycle);

  ResultSheet sheet(full_path_of(output_path));
  sheet.write_header(cycle, kazu);
  CycleDraw draw(kazu);
  for (std::int64_t i = 1; i <= cycle; ++i) sheet.append_cycle(draw.next(engine));
  sheet.save();

  out << "Calculation completed" << std::endl;
  const std::string res = host.show_info("info", "Calculation Completed");
  out << "showinfo " << res << std::endl;
}

}  // namespace harvolin
