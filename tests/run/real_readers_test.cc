// Workbooks of whole runs, opened by the readers people use: openpyxl and
// LibreOffice, after Python's zipfile and unzip have tested the archives.
// Every cell's value, type and red font must be what the run produced, which
// the test works out on its own by replaying the draws.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/calculation_run.h"
#include "simulation/cycle_draw.h"
#include "simulation/prize_table.h"
#include "simulation/run_size.h"
#include "support/expected_sheet.h"
#include "support/fake_run_host.h"
#include "support/scratch_directory.h"
#include "support/wide_decimal.h"
#include "support/xlsx_reader.h"
#include "reader_cases.h"

namespace harvolin {
namespace {

using test::decimal;
using test::Wide;


TEST(RealReaders, ReadEveryValueTypeAndRedCellAsTheRunWroteThem) {
  test::ScratchDirectory dir;
  int positive = 0, negative = 0;
  const std::string names = test::write_reader_cases(dir.path(), positive, negative);
  // The runs must really hold both kinds of profit for the red check to mean much.
  EXPECT_GT(positive, 0);
  EXPECT_GT(negative, 0);

  const std::string command = std::string("/usr/bin/python3 ") + HARVOLIN_READERS_SCRIPT + " " +
                              dir.path().string() + names;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
}  // namespace harvolin
