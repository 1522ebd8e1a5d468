// A press of the window's button, driven through the button's own messages:
// what starts a run and what does not, the busy cue, the completion dialog,
// failed runs, and long use.

#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "win32_window/busy_cursor.h"
#include "win32_window/main_window.h"
#include "window_test_support.h"

namespace harvolin {
namespace {

using test::DialogCloser;
using test::drawn_pushed;
using test::press_left_button;
using test::pump_messages;
using test::release_left_button;

constexpr char kCompletedEnd[] = "\nCalculation completed\nshowinfo ok\n";

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

/// The size of the workbook a run wrote in the working directory, 0 for none.
std::uintmax_t output_size() {
  std::error_code missing;
  const std::uintmax_t size = std::filesystem::file_size("output.xlsx", missing);
  return missing ? 0 : size;
}

class PressTest : public test::WindowTest {};

TEST_F(PressTest, LeftPressRunsAtOnceBeforeTheRelease) {
  HWND button = window_.widget("Button");
  DialogCloser closer;
  press_left_button(button);
  // All of the run happened within the press: the release is still to come.
  EXPECT_TRUE(ends_with(out_.str(), kCompletedEnd)) << out_.str();
  EXPECT_EQ(closer.seen().size(), 1u);
  EXPECT_GT(output_size(), 0u);
  EXPECT_EQ(err_.str(), "");
  EXPECT_FALSE(drawn_pushed(button));
  EXPECT_EQ(GetFocus(), button);

  // The release starts nothing more, nor does the click it would complete.
  release_left_button(button);
  SendMessageW(window_.hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
  pump_messages(window_);
  EXPECT_EQ(count_of(out_.str(), "showinfo ok"), 1u);
  EXPECT_EQ(closer.seen().size(), 1u);
}

TEST_F(PressTest, SecondPressOfADoubleClickRunsAgain) {
  DialogCloser closer;
  press_left_button(window_.widget("Button"));
  release_left_button(window_.widget("Button"));
  SendMessageW(window_.widget("Button"), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  release_left_button(window_.widget("Button"));
  EXPECT_EQ(count_of(out_.str(), "showinfo ok"), 2u);
  EXPECT_EQ(closer.seen().size(), 2u);
}

/// Input posted to the button and dispatched through the window's loop, and
/// how many runs it starts.
struct InputCase {
  const char* name;
  std::vector<MSG> messages;  // hwnd is filled in with the button
  std::size_t runs;
};

MSG key(UINT message, WPARAM key_code) { return MSG{nullptr, message, key_code, 1, 0, {}}; }

class PressInputTest : public test::WindowTest,
                       public ::testing::WithParamInterface<InputCase> {};

TEST_P(PressInputTest, OnlyTheLeftMouseButtonStartsARun) {
  SetFocus(window_.widget("Button"));
  ASSERT_EQ(GetFocus(), window_.widget("Button"));
  DialogCloser closer;
  for (MSG message : GetParam().messages) {
    PostMessageW(window_.widget("Button"), message.message, message.wParam, message.lParam);
  }
  pump_messages(window_);
  EXPECT_EQ(count_of(out_.str(), "showinfo ok"), GetParam().runs) << out_.str();
  EXPECT_EQ(closer.seen().size(), GetParam().runs);
  EXPECT_EQ(output_size() > 0, GetParam().runs > 0);
  EXPECT_EQ(err_.str(), "");
  EXPECT_FALSE(drawn_pushed(window_.widget("Button")));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PressInputTest,
    ::testing::Values(
        InputCase{"Space",
                  {key(WM_KEYDOWN, VK_SPACE), key(WM_CHAR, L' '), key(WM_KEYUP, VK_SPACE)},
                  0},
        InputCase{"Return",
                  {key(WM_KEYDOWN, VK_RETURN), key(WM_CHAR, L'\r'), key(WM_KEYUP, VK_RETURN)},
                  0},
        InputCase{"RightButton",
                  {MSG{nullptr, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5), 0, {}},
                   MSG{nullptr, WM_RBUTTONUP, 0, MAKELPARAM(5, 5), 0, {}}},
                  0},
        // The same way in, for the left button: it does start a run.
        InputCase{"LeftButton",
                  {MSG{nullptr, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5), 0, {}},
                   MSG{nullptr, WM_LBUTTONUP, 0, MAKELPARAM(5, 5), 0, {}}},
                  1}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

/// The program's window, noting whether the thread's cursor is the wait
/// cursor each time the run reads an entry, which it does while it holds the
/// loop.
class CursorWatchingWindow : public MainWindow {
 public:
  using MainWindow::MainWindow;

  std::string cycle_text() const override {
    waiting_.push_back(GetCursor() == BusyCursor::wait_cursor());
    return MainWindow::cycle_text();
  }
  std::string kazu_text() const override {
    waiting_.push_back(GetCursor() == BusyCursor::wait_cursor());
    return MainWindow::kazu_text();
  }

  /// At each read, whether the wait cursor showed.
  const std::vector<bool>& waiting() const { return waiting_; }

 private:
  mutable std::vector<bool> waiting_;
};

struct CursorCase {
  const char* name;
  const wchar_t* cycle;
  const wchar_t* kazu;
  bool output_taken_by_a_directory;
  bool completes;
};

class WaitCursorTest : public ::testing::TestWithParam<CursorCase> {
 protected:
  test::ScratchDirectory dir_;
  std::ostringstream out_;
  std::ostringstream err_;
  RandomEngine engine_{7};
};

TEST_P(WaitCursorTest, ShowsFromThePressUntilTheDialogOrTheFailure) {
  if (GetParam().output_taken_by_a_directory) {
    ASSERT_TRUE(std::filesystem::create_directory("output.xlsx"));
  }
  CursorWatchingWindow window(out_, err_, engine_);
  window.show();
  SetWindowTextW(window.widget("EditBox1"), GetParam().cycle);
  SetWindowTextW(window.widget("EditBox2"), GetParam().kazu);
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  SetCursor(arrow);

  DialogCloser closer;
  press_left_button(window.widget("Button"));

  ASSERT_FALSE(window.waiting().empty());
  for (const bool waiting : window.waiting()) EXPECT_TRUE(waiting);
  ASSERT_EQ(closer.seen().size(), GetParam().completes ? 1u : 0u);
  if (GetParam().completes) {
    EXPECT_NE(closer.seen().front().cursor, BusyCursor::wait_cursor());
  }
  EXPECT_EQ(err_.str().empty(), GetParam().completes) << err_.str();
  // The cursor from before the press is back.
  EXPECT_EQ(GetCursor(), arrow);
  release_left_button(window.widget("Button"));
  EXPECT_EQ(GetCursor(), arrow);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WaitCursorTest,
    ::testing::Values(CursorCase{"Completes", L"300", L"100", false, true},
                      CursorCase{"LettersInTheCycles", L"abc", L"100", false, false},
                      CursorCase{"NegativeTickets", L"300", L"-1", false, false},
                      CursorCase{"OutputTakenByADirectory", L"300", L"100", true, false}),
    [](const ::testing::TestParamInfo<CursorCase>& info) { return std::string(info.param.name); });

TEST_F(PressTest, WindowAnswersSetCursorWithTheWaitCursorOnlyWhileBusy) {
  const LPARAM over_client = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
  SetCursor(nullptr);
  SendMessageW(window_.hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window_.hwnd()), over_client);
  EXPECT_NE(GetCursor(), BusyCursor::wait_cursor());
  window_.busy_cue_on();
  SetCursor(nullptr);
  EXPECT_TRUE(SendMessageW(window_.hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window_.hwnd()),
                           over_client));
  EXPECT_EQ(GetCursor(), BusyCursor::wait_cursor());
  window_.busy_cue_off();
  EXPECT_NE(GetCursor(), BusyCursor::wait_cursor());
}

class DialogTest : public test::WindowTest,
                   public ::testing::WithParamInterface<DialogCloser::Close> {};

TEST_P(DialogTest, CompletionDialogIsAModalInfoBoxAnsweredOk) {
  DialogCloser closer(GetParam());
  press_left_button(window_.widget("Button"));
  ASSERT_EQ(closer.seen().size(), 1u);
  const test::SeenDialog& dialog = closer.seen().front();
  EXPECT_EQ(dialog.title, L"info");
  EXPECT_EQ(dialog.text, L"Calculation Completed");
  EXPECT_EQ(dialog.owner, window_.hwnd());
  // Modal: its owner takes no input while it shows.
  EXPECT_FALSE(dialog.owner_enabled);
  EXPECT_TRUE(dialog.has_icon);
  EXPECT_EQ(dialog.button_count, 1);
  EXPECT_TRUE(dialog.has_ok_button);
  // However it is closed, its answer is its only button's.
  EXPECT_TRUE(ends_with(out_.str(), kCompletedEnd)) << out_.str();
  EXPECT_TRUE(IsWindowEnabled(window_.hwnd()));
}

INSTANTIATE_TEST_SUITE_P(Closes, DialogTest,
                         ::testing::Values(DialogCloser::Close::kOkButton,
                                           DialogCloser::Close::kEscapeKey,
                                           DialogCloser::Close::kTitleBar));

struct FailureCase {
  const char* name;
  const wchar_t* cycle;
  const wchar_t* kazu;
  std::string refused;
};

class FailedRunTest : public test::WindowTest,
                      public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedRunTest, IsReportedOnOneLineAndTheWindowGoesOn) {
  SetWindowTextW(window_.widget("EditBox1"), GetParam().cycle);
  SetWindowTextW(window_.widget("EditBox2"), GetParam().kazu);
  {
    DialogCloser closer;
    press_left_button(window_.widget("Button"));
    EXPECT_TRUE(closer.seen().empty());
    // Drawn up again as soon as the run has ended, before the release.
    EXPECT_FALSE(drawn_pushed(window_.widget("Button")));
    release_left_button(window_.widget("Button"));
  }
  const std::string report = err_.str();
  EXPECT_EQ(report.rfind("Exception in button handler calculation_start: ", 0), 0u) << report;
  EXPECT_EQ(count_of(report, "\n"), 1u) << report;
  EXPECT_TRUE(ends_with(report, "\n"));
  EXPECT_NE(report.find("\"" + GetParam().refused + "\""), std::string::npos) << report;
  EXPECT_EQ(out_.str().find("Calculation completed"), std::string::npos);
  EXPECT_EQ(out_.str().find("showinfo"), std::string::npos);
  EXPECT_EQ(output_size(), 0u);
  EXPECT_EQ(test::window_text(window_.widget("EditBox1")), GetParam().cycle);
  EXPECT_EQ(test::window_text(window_.widget("EditBox2")), GetParam().kazu);
  EXPECT_TRUE(IsWindowVisible(window_.hwnd()));
  EXPECT_TRUE(IsWindowEnabled(window_.hwnd()));

  // Corrected, the next press performs a normal run.
  SetWindowTextW(window_.widget("EditBox1"), L"300");
  SetWindowTextW(window_.widget("EditBox2"), L"100");
  out_.str("");
  err_.str("");
  DialogCloser closer;
  press_left_button(window_.widget("Button"));
  release_left_button(window_.widget("Button"));
  EXPECT_EQ(closer.seen().size(), 1u);
  EXPECT_GT(output_size(), 0u);
  EXPECT_TRUE(ends_with(out_.str(), kCompletedEnd)) << out_.str();
  EXPECT_EQ(err_.str(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, FailedRunTest,
    ::testing::Values(FailureCase{"LettersInTheCycles", L"abc", L"100", "abc"},
                      FailureCase{"LettersInTheTickets", L"300", L"abc", "abc"},
                      FailureCase{"EmptyCycles", L"", L"100", ""},
                      FailureCase{"FractionOfTickets", L"300", L"3.5", "3.5"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

/// What the process holds of the system.
struct ProcessUse {
  DWORD gdi_objects;
  DWORD user_objects;
  DWORD handles;
  SIZE_T private_bytes;
};

ProcessUse process_use() {
  ProcessUse use{};
  use.gdi_objects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  use.user_objects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  GetProcessHandleCount(GetCurrentProcess(), &use.handles);
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof(memory);
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                       sizeof(memory));
  use.private_bytes = memory.PrivateUsage;
  return use;
}

TEST_F(PressTest, HundredRunsInARowHoldNoMoreOfTheSystem) {
  DialogCloser closer;
  const auto run = [this] {
    press_left_button(window_.widget("Button"));
    release_left_button(window_.widget("Button"));
    pump_messages(window_);
  };
  // The first runs set up what lives for the whole process (the dialog's
  // resources, the run's tables).
  for (int i = 0; i < 5; ++i) run();
  const ProcessUse before = process_use();
  for (int i = 0; i < 100; ++i) run();
  const ProcessUse after = process_use();
  EXPECT_EQ(closer.seen().size(), 105u);
  EXPECT_EQ(count_of(out_.str(), "showinfo ok"), 105u);
  EXPECT_EQ(err_.str(), "");
  EXPECT_LE(after.gdi_objects, before.gdi_objects);
  EXPECT_LE(after.user_objects, before.user_objects);
  EXPECT_LE(after.handles, before.handles);
  // A leak of a kilobyte a run would show; the heap's own rounding does not.
  EXPECT_LT(after.private_bytes, before.private_bytes + 100 * 1024) << before.private_bytes;
}

}  // namespace
}  // namespace harvolin
