#ifndef HARVOLIN_WIN32_WINDOW_UNIQUE_FONT_H_
#define HARVOLIN_WIN32_WINDOW_UNIQUE_FONT_H_

#include <windows.h>

#include <memory>
#include <type_traits>

namespace harvolin {

/// Deletes a font made by CreateFontIndirect and the like.
struct FontDeleter {
  /// Deletes `font`, which no device context may still have selected.
  void operator()(HFONT font) const { DeleteObject(font); }
};

/// A font that lives as long as its holder. Controls that were given it
/// (WM_SETFONT) do not own it: it must outlive them, or be replaced in them
/// first.
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

}  // namespace harvolin

#endif  // HARVOLIN_WIN32_WINDOW_UNIQUE_FONT_H_
