// A failed run's reason in the window, driven through the button's and the
// entries' own messages: where the tip shows and what it says, the refused
// entry selected for typing anew, and what takes the tip away.

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "win32_window/main_window.h"
#include "text/wide_text_win32.h"
#include "window_test_support.h"

namespace harvolin {
namespace {

using test::DialogCloser;
using test::press_left_button;
using test::pump_messages;
using test::release_left_button;
using test::window_text;

/// A tool tip window of this thread that shows.
struct ShownTip {
  HWND window = nullptr;
  RECT place{};
  /// The text of its tools, one after the other.
  std::wstring text;
};

ShownTip shown_tip(HWND tip) {
  ShownTip shown;
  shown.window = tip;
  GetWindowRect(tip, &shown.place);
  const int tools = static_cast<int>(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0));
  for (int i = 0; i < tools; ++i) {
    std::vector<wchar_t> text(8192, L'\0');
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.lpszText = text.data();
    if (SendMessageW(tip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&tool))) {
      shown.text += text.data();
    }
  }
  return shown;
}

BOOL CALLBACK add_shown_tip(HWND window, LPARAM tips) {
  if (test::class_name(window) == TOOLTIPS_CLASSW && IsWindowVisible(window)) {
    reinterpret_cast<std::vector<ShownTip>*>(tips)->push_back(shown_tip(window));
  }
  return TRUE;
}

/// Every tool tip of this thread that shows: the window's own, and any an
/// edit control shows as its balloon.
std::vector<ShownTip> shown_tips() {
  std::vector<ShownTip> tips;
  EnumThreadWindows(GetCurrentThreadId(), &add_shown_tip, reinterpret_cast<LPARAM>(&tips));
  return tips;
}

/// Posts the press and release of the key `key` to the focused widget, as
/// the keyboard does, and dispatches them: the loop's TranslateMessage makes
/// the character typed.
void type_key(MainWindow& window, WPARAM key) {
  HWND focus = GetFocus();
  PostMessageW(focus, WM_KEYDOWN, key, 1);
  PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
  pump_messages(window);
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

struct FailureCase {
  const char* name;
  const wchar_t* cycle;
  const wchar_t* kazu;
  /// The widget the tip shows at.
  const char* shown_at;
  /// A part of the report on standard error, in English.
  const char* report_part;
  /// A part of the tip, in the window's language.
  const char* reason_part;
};

class FailureTipTest : public test::WindowTest,
                       public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTipTest, ShowsTheReasonBesideItsWidget) {
  const FailureCase& failure = GetParam();
  const bool at_button = std::string(failure.shown_at) == kCalculationButtonName;
  if (at_button) {
    ASSERT_TRUE(std::filesystem::create_directory("output.xlsx"));
  }
  SetWindowTextW(window_.widget("EditBox1"), failure.cycle);
  SetWindowTextW(window_.widget("EditBox2"), failure.kazu);
  {
    DialogCloser closer;
    press_left_button(window_.widget("Button"));
    EXPECT_TRUE(closer.seen().empty());
    release_left_button(window_.widget("Button"));
    pump_messages(window_);
    EXPECT_TRUE(closer.seen().empty());
  }
  const std::vector<ShownTip> tips = shown_tips();
  ASSERT_EQ(tips.size(), 1u);
  const ShownTip& tip = tips.front();
  // The report in English for the terminal; the tip in the window's
  // language, naming the file from the root. (Its title, Japanese too, shows
  // on screen; Wine answers no TTM_GETTITLE to read it back.)
  const std::string reason = utf8_from_wide(tip.text);
  const std::string report = trimmed(err_.str());
  EXPECT_NE(report.find(failure.report_part), std::string::npos) << report;
  EXPECT_NE(reason.find(failure.reason_part), std::string::npos) << reason;
  if (at_button) {
    const std::string target = (std::filesystem::current_path() / "output.xlsx").string();
    EXPECT_EQ(reason.rfind(target, 0), 0u) << reason;
  }

  // Just below its widget: it starts within the widget's width, lower than
  // the widget's middle and above the next widget.
  HWND widget = window_.widget(failure.shown_at);
  RECT place{};
  GetWindowRect(widget, &place);
  EXPECT_LT(tip.place.left, place.right);
  EXPECT_GT(tip.place.right, place.left);
  EXPECT_GT(tip.place.top, (place.top + place.bottom) / 2);
  EXPECT_LT(tip.place.top, place.bottom + (place.bottom - place.top) / 2);

  // It takes neither the activation nor the focus, and asks for no answer.
  EXPECT_EQ(GetActiveWindow(), window_.hwnd());
  EXPECT_TRUE(IsWindowEnabled(window_.hwnd()));
  EXPECT_EQ(GetFocus(), widget);
  if (!at_button) {
    // The refused text is whole and all selected.
    DWORD start = 1;
    DWORD end = 0;
    SendMessageW(widget, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, static_cast<DWORD>(GetWindowTextLengthW(widget)));
  }
  EXPECT_EQ(window_text(window_.widget("EditBox1")), failure.cycle);
  EXPECT_EQ(window_text(window_.widget("EditBox2")), failure.kazu);

  // Gone at the next key press, which types as usual: over the selection.
  type_key(window_, '7');
  EXPECT_TRUE(shown_tips().empty());
  if (!at_button) {
    EXPECT_EQ(window_text(widget), L"7");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FailureTipTest,
    ::testing::Values(
        FailureCase{"LettersInTheCycles", L"abc", L"100", "EditBox1",
                    "\"abc\" is not a whole number",
                    "サイクル：に整数を入力してください（入力: \"abc\"）"},
        FailureCase{"TooManyCycles", L"2000000", L"100", "EditBox1",
                    "holds at most 1048561 cycles",
                    "結果のシートに入るのは 1,048,561 サイクルまでです。"},
        FailureCase{"NegativeTickets", L"3", L"-5", "EditBox2", "must not be negative",
                    "枚数：にマイナスの数は使えません。"},
        FailureCase{"OutputIsAFolder", L"3", L"100", "Button",
                    "output.xlsx\": it is a folder, not a file",
                    "はフォルダーのため、ファイルとして保存できません。"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

/// User input that takes the tip away, posted to a control and dispatched
/// through the window's loop.
struct DismissCase {
  const char* name;
  /// The control it goes to.
  const char* target;
  std::vector<MSG> messages;
};

MSG input(UINT message, WPARAM wparam, LPARAM lparam) {
  return MSG{nullptr, message, wparam, lparam, 0, {}};
}

class FailureTipDismissTest : public test::WindowTest,
                              public ::testing::WithParamInterface<DismissCase> {};

TEST_P(FailureTipDismissTest, GoesAtTheUsersNextKeyOrClick) {
  SetWindowTextW(window_.widget("EditBox1"), L"abc");
  press_left_button(window_.widget("Button"));
  release_left_button(window_.widget("Button"));
  pump_messages(window_);
  ASSERT_EQ(shown_tips().size(), 1u);
  // Input that is no press of a key or button leaves it.
  PostMessageW(window_.widget("EditBox2"), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  pump_messages(window_);
  ASSERT_EQ(shown_tips().size(), 1u);

  HWND target = window_.widget(GetParam().target);
  for (const MSG& message : GetParam().messages) {
    PostMessageW(target, message.message, message.wParam, message.lParam);
  }
  pump_messages(window_);
  EXPECT_TRUE(shown_tips().empty());
  EXPECT_EQ(window_text(window_.widget("EditBox1")), L"abc");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FailureTipDismissTest,
    ::testing::Values(
        DismissCase{"EndKeyInTheEntry",
                    "EditBox1",
                    {input(WM_KEYDOWN, VK_END, 1), input(WM_KEYUP, VK_END, 0xC0000001)}},
        DismissCase{"ClickInTheOtherEntry",
                    "EditBox2",
                    {input(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)),
                     input(WM_LBUTTONUP, 0, MAKELPARAM(5, 5))}},
        DismissCase{"RightClickOnALabel",
                    "Label2",
                    {input(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(2, 2)),
                     input(WM_RBUTTONUP, 0, MAKELPARAM(2, 2))}}),
    [](const ::testing::TestParamInfo<DismissCase>& info) { return std::string(info.param.name); });

class FailureTipPressTest : public test::WindowTest {};

TEST_F(FailureTipPressTest, TheNextPressReplacesOrRemovesIt) {
  SetWindowTextW(window_.widget("EditBox1"), L"abc");
  press_left_button(window_.widget("Button"));
  ASSERT_EQ(shown_tips().size(), 1u);

  // Another failure: only its own tip shows, at its own entry.
  SetWindowTextW(window_.widget("EditBox1"), L"3");
  SetWindowTextW(window_.widget("EditBox2"), L"-5");
  press_left_button(window_.widget("Button"));
  std::vector<ShownTip> tips = shown_tips();
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_NE(utf8_from_wide(tips.front().text).find("枚数：にマイナスの数は使えません。"),
            std::string::npos);
  RECT place{};
  GetWindowRect(window_.widget("EditBox2"), &place);
  EXPECT_GT(tips.front().place.top, (place.top + place.bottom) / 2);
  EXPECT_EQ(GetFocus(), window_.widget("EditBox2"));

  // A run that completes leaves none.
  SetWindowTextW(window_.widget("EditBox2"), L"100");
  DialogCloser closer;
  press_left_button(window_.widget("Button"));
  EXPECT_EQ(closer.seen().size(), 1u);
  EXPECT_TRUE(shown_tips().empty());
}

BOOL CALLBACK count_window(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

/// How many top-level windows this thread has.
int thread_window_count() {
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), &count_window, reinterpret_cast<LPARAM>(&count));
  return count;
}

TEST_F(FailureTipPressTest, ManyFailedRunsMakeNoMoreWindows) {
  ASSERT_TRUE(std::filesystem::create_directory("output.xlsx"));
  // A tip at each widget in turn: the entries' and the button's.
  const auto fail_at_each_widget = [this] {
    for (const auto& [cycle, kazu] : {std::pair{L"abc", L"100"}, std::pair{L"3", L"-5"},
                                      std::pair{L"3", L"100"}}) {
      SetWindowTextW(window_.widget("EditBox1"), cycle);
      SetWindowTextW(window_.widget("EditBox2"), kazu);
      press_left_button(window_.widget("Button"));
      release_left_button(window_.widget("Button"));
      pump_messages(window_);
    }
  };
  fail_at_each_widget();
  const int windows = thread_window_count();
  const DWORD user_objects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  for (int i = 0; i < 30; ++i) fail_at_each_widget();
  EXPECT_EQ(thread_window_count(), windows);
  EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), user_objects);
  EXPECT_EQ(shown_tips().size(), 1u);
}

}  // namespace
}  // namespace harvolin
