#include "window/calculation_press.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/random_engine.h"
#include "support/fake_front_end.h"
#include "support/scratch_directory.h"
#include "support/xlsx_reader.h"

namespace harvolin {
namespace {

using test::FakeFrontEnd;
using test::ScratchDirectory;

using Journal = std::vector<std::string>;

constexpr char kReportStart[] = "Exception in button handler calculation_start: ";

/// The calls of one press whose run completes. What was typed or clicked
/// meanwhile goes with the busy cue, before the dialog: the dialog waits for
/// a press made after it appeared.
const Journal kCompletedPress = {"busy cue on",     "read cycles",
                                 "read kazu",       "drop type-ahead",
                                 "busy cue off",    "dialog info: Calculation Completed"};

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class CalculationPressTest : public ::testing::Test {
 protected:
  std::filesystem::path output_path() const { return dir_.path() / "output.xlsx"; }

  /// The last row of the first column that holds a value.
  std::size_t rows_in_output() const {
    std::size_t rows = 0;
    for (const auto& [reference, cell] : test::read_xlsx(output_path()).cells) {
      if (reference.front() == 'A') ++rows;
    }
    return rows;
  }

  ScratchDirectory dir_;
  FakeFrontEnd front_end_;
  std::ostringstream out_;
  std::ostringstream err_;
  RandomEngine engine_{20240601};
  CalculationPress press_{front_end_, out_, err_, engine_, output_path()};
};

TEST_F(CalculationPressTest, PressRunsOneRunUnderTheBusyCueAndShowsTheDialog) {
  press_.press();

  EXPECT_EQ(front_end_.journal(), kCompletedPress);
  EXPECT_FALSE(front_end_.busy_cue_shown());
  EXPECT_FALSE(press_.running());
  EXPECT_TRUE(err_.str().empty()) << err_.str();
  const std::string out = out_.str();
  EXPECT_EQ(count_of(out, "Calculation completed\nshowinfo ok\n"), 1u) << out;
  EXPECT_TRUE(out.ends_with("\nCalculation completed\nshowinfo ok\n")) << out;
  EXPECT_FALSE(test::read_xlsx(output_path()).cells.empty());
}

TEST_F(CalculationPressTest, EachPressRunsOnceWithTheEntriesItFinds) {
  front_end_.set_entries("3", "10");
  press_.press();
  const std::size_t rows_of_three_cycles = rows_in_output();
  front_end_.set_entries("5", "10");
  press_.press();

  EXPECT_EQ(front_end_.journal().size(), 2 * kCompletedPress.size());
  EXPECT_EQ(count_of(out_.str(), "showinfo ok\n"), 2u);
  // The second run wrote its own five cycles over the first one's three.
  EXPECT_EQ(rows_in_output(), rows_of_three_cycles + 2);
  EXPECT_TRUE(err_.str().empty()) << err_.str();
}

TEST_F(CalculationPressTest, RunIsUnderWayWhileItReadsTheEntries) {
  std::vector<bool> seen;
  front_end_.while_reading_cycles([&] {
    seen.push_back(press_.running());
    seen.push_back(front_end_.busy_cue_shown());
  });
  EXPECT_FALSE(press_.running());
  press_.press();
  EXPECT_EQ(seen, (std::vector<bool>{true, true}));
  EXPECT_FALSE(press_.running());
}

TEST_F(CalculationPressTest, PressDuringARunIsIgnored) {
  int nested_presses = 0;
  front_end_.while_reading_cycles([&] {
    if (nested_presses++ == 0) press_.press();
  });
  press_.press();

  EXPECT_EQ(nested_presses, 1);
  EXPECT_EQ(front_end_.journal(), kCompletedPress);
  EXPECT_EQ(count_of(out_.str(), "showinfo ok\n"), 1u);
  EXPECT_TRUE(err_.str().empty()) << err_.str();

  // Ignoring it left nothing behind: the next press runs as usual.
  front_end_.clear_journal();
  press_.press();
  EXPECT_EQ(front_end_.journal(), kCompletedPress);
}

/// A press whose run fails, and what the report must contain.
struct FailingPress {
  const char* name;
  const char* cycles;
  const char* kazu;
  /// Whether output.xlsx is a directory, so that the save fails.
  bool output_taken_by_a_directory;
  /// Whether the dialog itself fails, after a completed save.
  bool dialog_fails;
  /// The calls of the failed press.
  Journal journal;
  /// A part of the report's line.
  const char* reported;
  /// Where the window shows the failure.
  const char* shown_at;
  /// A part of what the window shows there, in its user's language.
  const char* shown;
};

/// A run that refuses the cycles entry reads no further.
const Journal kRefusedCycles = {"busy cue on", "read cycles", "drop type-ahead",
                                "busy cue off"};
/// A run that fails after it has read both entries, before the dialog.
const Journal kFailedAfterReading = {"busy cue on", "read cycles", "read kazu",
                                     "drop type-ahead", "busy cue off"};

const FailingPress kFailingPresses[] = {
    {"LettersInTheCycles", "abc", "100", false, false, kRefusedCycles, "\"abc\"", "EditBox1",
     "サイクル：に整数を入力してください（入力: \"abc\"）"},
    {"EmptyCycles", "", "100", false, false, kRefusedCycles, "\"\"", "EditBox1",
     "サイクル：に整数を入力してください（入力: \"\"）"},
    {"CyclesBeyondTheSheet", "1048562", "abc", false, false, kRefusedCycles, "1048561",
     "EditBox1", "から 1,048,561 までの整数を入力してください（入力: \"1048562\"）"},
    {"LettersInTheTickets", "300", "abc", false, false, kFailedAfterReading, "\"abc\"",
     "EditBox2", "枚数：に整数を入力してください（入力: \"abc\"）"},
    {"NegativeTickets", "300", "-1", false, false, kFailedAfterReading, "-1", "EditBox2",
     "枚数：にマイナスの数は使えません。0 から 30,744,573,456,182,586 までの整数"},
    {"TicketsBeyondTheCostLimit", "0", "-30744573456182587", false, false, kFailedAfterReading,
     "30744573456182586", "EditBox2",
     "-30,744,573,456,182,586 から 30,744,573,456,182,586 までの整数"},
    {"OutputTakenByADirectory", "300", "100", true, false, kFailedAfterReading,
     "output.xlsx", "Button", "output.xlsx はフォルダーのため、ファイルとして保存できません。"},
    {"DialogCannotShow", "300", "100", false, true,
     {"busy cue on", "read cycles", "read kazu", "drop type-ahead", "busy cue off",
      "dialog info: Calculation Completed"},
     "std::runtime_error: no display for the dialog", "Button",
     "思いがけないエラーのため、計算できませんでした（no display for the dialog）。"},
};

class FailingPressTest : public CalculationPressTest,
                         public ::testing::WithParamInterface<FailingPress> {};

TEST_P(FailingPressTest, IsReportedAsOneLineAndTheWindowGoesOn) {
  const FailingPress& failing = GetParam();
  if (failing.output_taken_by_a_directory) {
    ASSERT_TRUE(std::filesystem::create_directory(output_path()));
  }
  if (failing.dialog_fails) front_end_.set_dialog_failure("no display for the dialog");
  front_end_.set_entries(failing.cycles, failing.kazu);

  press_.press();

  // The run's calls, then the notice: the refused entry selected, the
  // reason in the user's words beside the widget.
  const std::string report = err_.str();
  Journal expected = failing.journal;
  const std::string shown_at = failing.shown_at;
  if (shown_at != "Button") expected.push_back("select " + shown_at);
  Journal journal = front_end_.journal();
  ASSERT_FALSE(journal.empty());
  const std::string notice = journal.back();
  journal.pop_back();
  EXPECT_EQ(journal, expected);
  EXPECT_TRUE(notice.starts_with("failure at " + shown_at + ": ")) << notice;
  EXPECT_NE(notice.find(failing.shown), std::string::npos) << notice;
  EXPECT_TRUE(front_end_.failure_shown());
  EXPECT_FALSE(front_end_.busy_cue_shown());
  EXPECT_FALSE(press_.running());
  EXPECT_TRUE(report.starts_with(kReportStart)) << report;
  EXPECT_EQ(count_of(report, "\n"), 1u) << report;
  EXPECT_TRUE(report.ends_with("\n")) << report;
  EXPECT_NE(report.find(failing.reported), std::string::npos) << report;
  EXPECT_EQ(out_.str().find("showinfo"), std::string::npos) << out_.str();

  // Corrected, the next press completes.
  if (failing.output_taken_by_a_directory) std::filesystem::remove(output_path());
  front_end_.set_dialog_failure(std::nullopt);
  front_end_.set_entries("300", "100");
  front_end_.clear_journal();
  err_.str("");
  press_.press();
  // The press takes the notice away before its run.
  Journal corrected = {"hide failure"};
  corrected.insert(corrected.end(), kCompletedPress.begin(), kCompletedPress.end());
  EXPECT_EQ(front_end_.journal(), corrected);
  EXPECT_FALSE(front_end_.failure_shown());
  EXPECT_TRUE(err_.str().empty()) << err_.str();
  EXPECT_TRUE(out_.str().ends_with("\nCalculation completed\nshowinfo ok\n")) << out_.str();
  EXPECT_TRUE(std::filesystem::is_regular_file(output_path()));

  // A notice the user already dismissed is not taken away twice.
  front_end_.clear_journal();
  press_.press();
  EXPECT_EQ(front_end_.journal(), kCompletedPress);
}

INSTANTIATE_TEST_SUITE_P(Presses, FailingPressTest, ::testing::ValuesIn(kFailingPresses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CalculationPressFolderTest, AWorkingFolderRemovedAfterTheStartIsNamedFromTheRoot) {
  ScratchDirectory dir;
  std::filesystem::create_directory("work");
  const std::filesystem::path work = dir.path() / "work";
  std::filesystem::current_path(work);
  FakeFrontEnd front_end;
  std::ostringstream out;
  std::ostringstream err;
  RandomEngine engine{7};
  CalculationPress press{front_end, out, err, engine};  // writes ./output.xlsx
  std::filesystem::remove(work);

  press.press();

  const std::string target = (work / "output.xlsx").string();
  EXPECT_NE(err.str().find("Cannot save \"" + target + "\": its folder \"" + work.string() +
                           "\" does not exist"),
            std::string::npos)
      << err.str();
  ASSERT_FALSE(front_end.journal().empty());
  EXPECT_EQ(front_end.journal().back(), "failure at Button: " + target + " を保存するフォルダー " +
                                            work.string() +
                                            " がなくなっています。フォルダーを作り直すか、別の"
                                            "フォルダーから起動し直してください。");
}

}  // namespace
}  // namespace harvolin
