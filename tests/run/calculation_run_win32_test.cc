/*
 * Holds output.xlsx open through a second handle, starts a run on that path and expects an error
 * that names the cause, with no draws, no dialog and no extra file.
 */
#include "run/calculation_run.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "simulation/random_engine.h"
#include "support/fake_run_host.h"
#include "support/scratch_directory.h"

// A run on Windows whose output.xlsx another program holds open without
// sharing it: refused before any cycle is drawn, the earlier file intact.
namespace harvolin {
namespace {

TEST(CalculationRunWin32, ATargetInUseIsRefusedBeforeAnyCycleIsDrawn) {
  test::ScratchDirectory dir;
  test::write_file("output.xlsx", "earlier");
  // Share mode 0 denies other opens for reading, writing or deleting while this handle lives.
  const HANDLE other = ::CreateFileW(L"output.xlsx", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  // Declared after dir, so the handle closes before the scratch folder is destroyed, even when an
  // assertion returns early.
  const std::unique_ptr<void, decltype(&::CloseHandle)> holder(other, &::CloseHandle);

  RandomEngine engine(20260101);
  const RandomEngine untouched = engine;
  // Both entries are within the accepted ranges, so only the held file can cause the refusal.
  test::FakeRunHost host("1000000", "1000");
  std::ostringstream out;
  try {
    run_calculation(host, out, engine, dir.path() / "output.xlsx");
    FAIL() << "the run saved over a file in use";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("the file is in use by another program"),
              std::string::npos)
        << error.what();
  }
  EXPECT_TRUE(engine == untouched) << "cycles were drawn before the refusal";
  EXPECT_TRUE(host.dialogs.empty());
  EXPECT_EQ(dir.entries(), std::set<std::string>{"output.xlsx"});
}

}  // namespace
}  // namespace harvolin
