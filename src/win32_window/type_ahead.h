#ifndef HARVOLIN_WIN32_WINDOW_TYPE_AHEAD_H_
#define HARVOLIN_WIN32_WINDOW_TYPE_AHEAD_H_

#include <windows.h>

namespace harvolin {

/// Removes from the thread's message queue, without dispatching them, the
/// user's input waiting there: keys and characters (system keys such as
/// Alt+F4 among them), mouse buttons, moves and the wheel in client areas
/// and on window frames (the close box, the title bar), and the window
/// commands the window system posted for the user's clicks on a frame (Wine
/// posts WM_SYSCOMMAND SC_CLOSE for a click on the close box that the X
/// window manager draws). Goes on until a pass finds none, as each look at
/// the queue has the system hand over the input it still holds for the
/// thread. Sent messages that arrive meanwhile are handled as usual, and
/// every other posted message (WM_CLOSE of another program, timers, paints)
/// stays. Returns how many messages it removed.
int drop_type_ahead();

}  // namespace harvolin

#endif  // HARVOLIN_WIN32_WINDOW_TYPE_AHEAD_H_
