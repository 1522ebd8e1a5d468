// Input made while a run computes: the keys, clicks and close requests that
// wait in the queue when the run ends are dropped, so the completion dialog
// opens and waits for a press made after it appeared.

#include "win32_window/type_ahead.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "win32_window/main_window.h"
#include "window_test_support.h"

namespace harvolin {
namespace {

using test::DialogCloser;
using test::type_chord;

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

/// The program's window, whose user acts when the run reads the tickets
/// entry, which is while the run holds the loop: once, what `act` does to
/// the window.
class ImpatientUserWindow : public MainWindow {
 public:
  ImpatientUserWindow(std::ostream& out, std::ostream& err, RandomEngine& engine,
                      std::function<void(HWND)> act)
      : MainWindow(out, err, engine), act_(std::move(act)) {}

  std::string kazu_text() const override {
    if (act_) std::exchange(act_, {})(hwnd());
    return MainWindow::kazu_text();
  }

 private:
  mutable std::function<void(HWND)> act_;
};

/// What the user does while a run computes.
struct ImpatientCase {
  const char* name;
  std::function<void(HWND)> act;
};

void type(const std::vector<WORD>& chord) { ASSERT_TRUE(type_chord(chord)) << GetLastError(); }

class TypeAheadTest : public ::testing::TestWithParam<ImpatientCase> {
 protected:
  test::ScratchDirectory dir_;
  std::ostringstream out_;
  std::ostringstream err_;
  RandomEngine engine_{20240601};
};

TEST_P(TypeAheadTest, CompletionDialogWaitsForAPressMadeAfterItAppeared) {
  ImpatientUserWindow window(out_, err_, engine_, GetParam().act);
  window.show();
  SetForegroundWindow(window.hwnd());
  ASSERT_EQ(GetForegroundWindow(), window.hwnd());

  DialogCloser closer(DialogCloser::Close::kReturnKey);
  test::press_left_button(window.widget("Button"));

  // The dialog was still open once everything queued before it had been
  // handled, and the Return typed at it then answered it.
  ASSERT_EQ(closer.seen().size(), 1u) << out_.str();
  EXPECT_EQ(closer.seen().front().title, L"info");
  EXPECT_EQ(count_of(out_.str(), "showinfo ok"), 1u) << out_.str();
  EXPECT_EQ(err_.str(), "");
  // Nothing of what was typed or clicked is left for the window either.
  test::release_left_button(window.widget("Button"));
  test::pump_messages(window);
  EXPECT_TRUE(IsWindow(window.hwnd()));
  EXPECT_TRUE(IsWindowVisible(window.hwnd()));
  EXPECT_EQ(closer.seen().size(), 1u);
  EXPECT_EQ(test::window_text(window.widget("EditBox1")), L"300");
  EXPECT_EQ(test::window_text(window.widget("EditBox2")), L"100");
}

INSTANTIATE_TEST_SUITE_P(
    WhileARunComputes, TypeAheadTest,
    ::testing::Values(
        ImpatientCase{"Return", [](HWND) { type({VK_RETURN}); }},
        ImpatientCase{"Escape", [](HWND) { type({VK_ESCAPE}); }},
        ImpatientCase{"AltF4", [](HWND) { type({VK_MENU, VK_F4}); }},
        // What Wine posts for a click on the close box its window manager
        // draws.
        ImpatientCase{"CloseBox",
                      [](HWND window) { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        ImpatientCase{"TypingThenReturn",
                      [](HWND) {
                        type({'7'});
                        type({VK_BACK});
                        type({VK_RETURN});
                      }}),
    [](const ::testing::TestParamInfo<ImpatientCase>& info) { return std::string(info.param.name); });

TEST(DropTypeAheadTest, RemovesInputAndFrameCommandsAndKeepsOtherMessages) {
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  const UINT input[] = {WM_KEYDOWN,     WM_CHAR,       WM_KEYUP,       WM_SYSKEYDOWN,
                        WM_SYSCHAR,     WM_SYSKEYUP,   WM_LBUTTONDOWN, WM_LBUTTONUP,
                        WM_RBUTTONDOWN, WM_MOUSEWHEEL, WM_MOUSEMOVE,   WM_NCLBUTTONDOWN,
                        WM_NCLBUTTONUP, WM_NCMOUSEMOVE, WM_SYSCOMMAND};
  const UINT kept[] = {WM_CLOSE, WM_USER + 1, WM_APP + 2};
  for (UINT message : kept) PostMessageW(window, message, 0, 0);
  for (UINT message : input) PostMessageW(window, message, 0, 0);

  EXPECT_EQ(drop_type_ahead(), static_cast<int>(std::size(input)));

  std::vector<UINT> left;
  MSG message;
  while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) left.push_back(message.message);
  EXPECT_EQ(left, std::vector<UINT>(std::begin(kept), std::end(kept)));
  DestroyWindow(window);
}

}  // namespace
}  // namespace harvolin
