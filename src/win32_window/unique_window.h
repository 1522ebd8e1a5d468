#ifndef HARVOLIN_WIN32_WINDOW_UNIQUE_WINDOW_H_
#define HARVOLIN_WIN32_WINDOW_UNIQUE_WINDOW_H_

#include <windows.h>

#include <memory>
#include <type_traits>

namespace harvolin {

/// Destroys a window unless it is gone already (an owned window goes with
/// its owner).
struct WindowDestroyer {
  /// Destroys `window` if it is still there.
  void operator()(HWND window) const {
    if (IsWindow(window)) DestroyWindow(window);
  }
};

/// A window that lives as long as its holder, or its owner.
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

}  // namespace harvolin

#endif  // HARVOLIN_WIN32_WINDOW_UNIQUE_WINDOW_H_
