#ifndef HARVOLIN_QT_WINDOW_TYPE_AHEAD_H_
#define HARVOLIN_QT_WINDOW_TYPE_AHEAD_H_

#include <QEvent>

namespace harvolin {

/// Whether `event` is the user's input to the program's windows: a key, a
/// mouse button, the wheel, a touch or tablet stroke, a shortcut, text from
/// an input method, or the window system's request to close a window.
bool is_user_input(const QEvent& event);

/// Drops the user input (is_user_input()) that waits for the application:
/// fetches what the window system holds for it first (a round trip to the
/// display server), then handles every waiting event, eating the input on
/// the way instead of delivering it, and delivering the rest (paints,
/// window-system notices, timers) as usual. Input that Qt kept waiting
/// while work held the event loop (QEventLoop::ExcludeUserInputEvents defers
/// it, it does not drop it) is gone afterwards.
void drop_type_ahead();

}  // namespace harvolin

#endif  // HARVOLIN_QT_WINDOW_TYPE_AHEAD_H_
