#include "win32_window/type_ahead.h"

#include <array>

namespace harvolin {
namespace {

/// A range of message numbers, as PeekMessage's filter takes it.
struct MessageRange {
  UINT first;
  UINT last;
};

/// The user's input, by the queue's message numbers.
constexpr std::array<MessageRange, 4> kUserInput = {{
    // WM_KEYDOWN ... WM_UNICHAR, with WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR.
    {WM_KEYFIRST, WM_KEYLAST},
    // WM_MOUSEMOVE, the buttons, the wheels.
    {WM_MOUSEFIRST, WM_MOUSELAST},
    // The same on a window's frame: WM_NCMOUSEMOVE ... WM_NCXBUTTONDBLCLK.
    {WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK},
    // Never posted by the program itself: only the window system posts it,
    // for the user's clicks on the frame.
    {WM_SYSCOMMAND, WM_SYSCOMMAND},
}};

/// Removes the messages of `range` from the queue; how many there were.
int remove_messages(MessageRange range) {
  int removed = 0;
  MSG message;
  while (PeekMessageW(&message, nullptr, range.first, range.last, PM_REMOVE)) ++removed;
  return removed;
}

}  // namespace

int drop_type_ahead() {
  int removed = 0;
  for (int pass_removed = 1; pass_removed != 0; removed += pass_removed) {
    pass_removed = 0;
    for (const MessageRange& range : kUserInput) pass_removed += remove_messages(range);
  }
  return removed;
}

}  // namespace harvolin
