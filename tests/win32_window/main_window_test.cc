#include "win32_window/main_window.h"

#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "win32_window/resource_ids.h"
#include "text/wide_text_win32.h"
#include "window/window_layout.h"
#include "window_test_support.h"

namespace harvolin {
namespace {

using test::children_of;
using test::class_name;
using test::window_text;

/// The Win32 class of the control that shows a widget of `kind`.
std::wstring control_class_of(WidgetKind kind) {
  switch (kind) {
    case WidgetKind::kLabel:
      return L"Static";
    case WidgetKind::kEntry:
      return L"Edit";
    case WidgetKind::kButton:
      return L"Button";
  }
  return L"unknown kind";
}

/// `pixels` at 96 dpi scaled to the DPI of `hwnd`.
int scaled(int pixels, HWND hwnd) {
  return MulDiv(pixels, static_cast<int>(GetDpiForWindow(hwnd)), USER_DEFAULT_SCREEN_DPI);
}

/// The place of the child `control` in its parent's client area.
RECT place_of(HWND control) {
  RECT place{};
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

/// The extent of `text` in `control`'s font.
SIZE extent_in_font_of(HWND control, const std::wstring& text) {
  HDC dc = GetDC(control);
  HGDIOBJ earlier =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, earlier);
  ReleaseDC(control, dc);
  return extent;
}

/// Windows' unit of a width in characters in `control`'s font: the
/// horizontal dialog base unit, the mean advance of the Latin letters.
int character_width(HWND control) {
  const SIZE letters =
      extent_in_font_of(control, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return static_cast<int>((letters.cx / 26 + 1) / 2);
}

/// The extent of `control`'s text in its own font.
SIZE text_extent(HWND control) {
  HDC dc = GetDC(control);
  HGDIOBJ earlier =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  const std::wstring text = window_text(control);
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, earlier);
  ReleaseDC(control, dc);
  return extent;
}

class MainWindowTest : public test::WindowTest {};

TEST_F(MainWindowTest, WindowHasItsTitleAndClientSize) {
  EXPECT_EQ(window_text(window_.hwnd()), wide_from_utf8(main_window_layout().title));
  RECT client{};
  GetClientRect(window_.hwnd(), &client);
  EXPECT_EQ(client.right, scaled(main_window_layout().client_size.width, window_.hwnd()));
  EXPECT_EQ(client.bottom, scaled(main_window_layout().client_size.height, window_.hwnd()));
  EXPECT_TRUE(IsWindowVisible(window_.hwnd()));
  // A top-level window the user can resize.
  EXPECT_EQ(GetParent(window_.hwnd()), nullptr);
  EXPECT_NE(GetWindowLongW(window_.hwnd(), GWL_STYLE) & WS_THICKFRAME, 0);
}

TEST_F(MainWindowTest, WidgetsAreCreatedInOrderWithTheirKindTextAndPlace) {
  const std::vector<HWND> children = children_of(window_.hwnd());
  ASSERT_EQ(children.size(), main_window_layout().widgets.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    const WidgetDescription& described = main_window_layout().widgets[i];
    SCOPED_TRACE(std::string(described.name));
    HWND control = children[i];
    EXPECT_EQ(window_.widget(described.name), control);
    EXPECT_EQ(class_name(control), control_class_of(described.kind));
    EXPECT_EQ(window_text(control), wide_from_utf8(described.text));
    const RECT place = place_of(control);
    EXPECT_EQ(place.left, scaled(described.position.x, window_.hwnd()));
    EXPECT_EQ(place.top, scaled(described.position.y, window_.hwnd()));
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_TRUE(IsWindowEnabled(control));
  }
  EXPECT_THROW(window_.widget("EditBox3"), std::out_of_range);
}

TEST_F(MainWindowTest, EveryWidgetLiesInsideTheClientArea) {
  RECT client{};
  GetClientRect(window_.hwnd(), &client);
  for (HWND control : children_of(window_.hwnd())) {
    const RECT place = place_of(control);
    SCOPED_TRACE(test::name_of(window_, control));
    EXPECT_GE(place.left, client.left);
    EXPECT_GE(place.top, client.top);
    EXPECT_LE(place.right, client.right);
    EXPECT_LE(place.bottom, client.bottom);
    EXPECT_GT(place.right - place.left, 0);
    EXPECT_GT(place.bottom - place.top, 0);
  }
  // The labels end before their entries begin, and nothing overlaps.
  EXPECT_LT(place_of(window_.widget("Label1")).right, place_of(window_.widget("EditBox1")).left);
  EXPECT_LT(place_of(window_.widget("Label2")).right, place_of(window_.widget("EditBox2")).left);
  EXPECT_LT(place_of(window_.widget("EditBox1")).bottom, place_of(window_.widget("EditBox2")).top);
  EXPECT_LT(place_of(window_.widget("EditBox2")).bottom, place_of(window_.widget("Button")).top);
}

TEST_F(MainWindowTest, EveryWidgetHasTheSystemMessageFont) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  ASSERT_TRUE(SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0,
                                         GetDpiForWindow(window_.hwnd())));
  std::set<HFONT> fonts;
  for (HWND control : children_of(window_.hwnd())) {
    auto* font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    fonts.insert(font);
    LOGFONTW used{};
    ASSERT_NE(GetObjectW(font, sizeof(used), &used), 0);
    EXPECT_STREQ(used.lfFaceName, metrics.lfMessageFont.lfFaceName);
    EXPECT_EQ(used.lfHeight, metrics.lfMessageFont.lfHeight);
  }
  EXPECT_EQ(fonts.size(), 1u);
}

TEST_F(MainWindowTest, EntriesAreAsManyCharactersWideAsDescribed) {
  for (HWND entry : {window_.widget("EditBox1"), window_.widget("EditBox2")}) {
    const int characters =
        described_widget(test::name_of(window_, entry)).width_in_chars.value();
    // The entry's own text area, inside its frame and margins.
    RECT text_area{};
    SendMessageW(entry, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text_area));
    EXPECT_EQ(text_area.right - text_area.left,
              characters * character_width(entry));
    // Framed: a sunken edge around it.
    EXPECT_NE(GetWindowLongW(entry, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  }
}

TEST_F(MainWindowTest, ButtonIsAsManyCharactersWideAsDescribed) {
  const int label_area = described_widget(kCalculationButtonName).width_in_chars.value() *
                         character_width(window_.widget("Button"));
  const RECT place = place_of(window_.widget("Button"));
  // The label area is that wide; the bevel and margins come on top.
  EXPECT_GT(place.right - place.left, label_area);
  EXPECT_LE(place.right - place.left, label_area + scaled(24, window_.hwnd()));
  // The usual push button: as high as an entry, and the label fits it.
  EXPECT_EQ(place.bottom - place.top,
            place_of(window_.widget("EditBox1")).bottom - place_of(window_.widget("EditBox1")).top);
  EXPECT_GT(place.bottom - place.top, text_extent(window_.widget("Button")).cy);
}

TEST_F(MainWindowTest, LabelsFitTheirText) {
  for (HWND label : {window_.widget("Label1"), window_.widget("Label2")}) {
    const RECT place = place_of(label);
    const SIZE extent = text_extent(label);
    EXPECT_GE(place.right - place.left, extent.cx);
    EXPECT_GE(place.bottom - place.top, extent.cy);
  }
}

TEST_F(MainWindowTest, WidgetsKeepTheirPlacesWhenTheWindowIsResized) {
  std::vector<RECT> before;
  for (HWND control : children_of(window_.hwnd())) before.push_back(place_of(control));
  ASSERT_TRUE(SetWindowPos(window_.hwnd(), nullptr, 0, 0, 640, 400, SWP_NOMOVE | SWP_NOZORDER));
  test::pump_messages(window_);
  RECT window_rect{};
  GetWindowRect(window_.hwnd(), &window_rect);
  ASSERT_EQ(window_rect.right - window_rect.left, 640);
  std::vector<RECT> after;
  for (HWND control : children_of(window_.hwnd())) after.push_back(place_of(control));
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_TRUE(EqualRect(&after[i], &before[i])) << i;
  }
}

/// The font `control` draws its text with.
HFONT font_of(HWND control) {
  return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
}

TEST(MainWindowLifetimeTest, FontsAndWindowsGoWhenReplacedOrWithTheWindow) {
  test::ScratchDirectory dir;
  std::ostringstream out;
  std::ostringstream err;
  RandomEngine engine(11);
  for (const bool closed_first : {false, true}) {
    SCOPED_TRACE(closed_first ? "closed before it goes" : "open until it goes");
    HWND top = nullptr;
    HWND entry = nullptr;
    HFONT replaced = nullptr;
    HFONT last = nullptr;
    {
      MainWindow window(out, err, engine);
      top = window.hwnd();
      entry = window.widget("EditBox1");
      replaced = font_of(entry);
      ASSERT_EQ(GetObjectType(replaced), static_cast<DWORD>(OBJ_FONT));
      // Changed metrics give the controls a font of their own in place of
      // the first one, which no control draws with any more.
      SendMessageW(top, WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, 0);
      last = font_of(entry);
      ASSERT_NE(last, replaced);
      EXPECT_EQ(GetObjectType(replaced), 0u);
      EXPECT_EQ(GetObjectType(last), static_cast<DWORD>(OBJ_FONT));
      if (closed_first) {
        ASSERT_TRUE(DestroyWindow(top));
      }
    }
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(entry));
    EXPECT_EQ(GetObjectType(last), 0u);
  }
  EXPECT_EQ(out.str() + err.str(), "");
}

TEST_F(MainWindowTest, EntriesTakeAnyText) {
  for (HWND entry : {window_.widget("EditBox1"), window_.widget("EditBox2")}) {
    const LONG style = GetWindowLongW(entry, GWL_STYLE);
    EXPECT_EQ(style & (ES_NUMBER | ES_READONLY | ES_PASSWORD), 0);
    SetWindowTextW(entry, L"\x679A\x6570 abc");
    EXPECT_EQ(window_text(entry), L"\x679A\x6570 abc");
  }
  EXPECT_EQ(window_.cycle_text(), "\xE6\x9E\x9A\xE6\x95\xB0 abc");
  EXPECT_EQ(window_.kazu_text(), "\xE6\x9E\x9A\xE6\x95\xB0 abc");
}

TEST_F(MainWindowTest, EntriesKeepAPasteWhole) {
  // Longer than an entry keeps by default (30,000 or 32,767 characters): cut
  // there, the number at its end was lost.
  const std::wstring pasted = std::wstring(40000, L' ') + L"300";
  for (HWND entry : {window_.widget("EditBox1"), window_.widget("EditBox2")}) {
    SetWindowTextW(entry, L"");
    // What a paste does: replace the selection with the clipboard's text.
    SendMessageW(entry, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
    EXPECT_EQ(GetWindowTextLengthW(entry), static_cast<int>(pasted.size()));
  }
  EXPECT_EQ(window_.cycle_text(), std::string(40000, ' ') + "300");
}

/// What assistive technology learns of `control` through Windows'
/// accessibility proxy (MSAA): its name and role.
struct AccessibleControl {
  std::wstring name;
  long role = 0;
};

AccessibleControl accessible(HWND control) {
  AccessibleControl seen;
  IAccessible* object = nullptr;
  // __uuidof: the import library's IID_IAccessible is a function's thunk.
  if (FAILED(AccessibleObjectFromWindow(control, OBJID_CLIENT, __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&object)))) {
    return seen;
  }
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (object->get_accName(self, &name) == S_OK && name != nullptr) {
    seen.name.assign(name, SysStringLen(name));
  }
  SysFreeString(name);
  VARIANT role{};
  if (object->get_accRole(self, &role) == S_OK && role.vt == VT_I4) seen.role = role.lVal;
  object->Release();
  return seen;
}

TEST_F(MainWindowTest, EntriesAreNamedByTheirLabels) {
  // Windows names an entry by the static control right before it in the
  // z-order, which is the described label of it.
  for (const WidgetDescription& described : main_window_layout().widgets) {
    if (described.labels.empty()) continue;
    SCOPED_TRACE(std::string(described.name));
    EXPECT_EQ(GetWindow(window_.widget(described.labels), GW_HWNDPREV),
              window_.widget(described.name));
  }
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  const struct {
    HWND control;
    std::wstring name;
    long role;
  } named[] = {{window_.widget("EditBox1"), wide_from_utf8("サイクル："), ROLE_SYSTEM_TEXT},
               {window_.widget("EditBox2"), wide_from_utf8("枚数："), ROLE_SYSTEM_TEXT},
               {window_.widget("Button"), L"Calculation", 0}};
  for (const auto& control : named) {
    SCOPED_TRACE(test::name_of(window_, control.control));
    const AccessibleControl seen = accessible(control.control);
    EXPECT_EQ(seen.name, control.name);
    if (control.role != 0) {
      EXPECT_EQ(seen.role, control.role);
    }
  }
  CoUninitialize();
}

/// How many pixels of `icon`, drawn `size` pixels square, are opaque, and in
/// how many colours.
struct IconPicture {
  int opaque = 0;
  std::size_t colours = 0;
};

IconPicture picture_of(HICON icon, int size) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ earlier = SelectObject(dc, bitmap);
  DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  GdiFlush();
  IconPicture picture;
  std::set<DWORD> colours;
  const auto* pixels = static_cast<const DWORD*>(bits);
  for (int i = 0; i < size * size; ++i) {
    if ((pixels[i] >> 24) == 0xFF) ++picture.opaque;
    colours.insert(pixels[i]);
  }
  picture.colours = colours.size();
  SelectObject(dc, earlier);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return picture;
}

TEST_F(MainWindowTest, WindowShowsTheProgramIcon) {
  for (const int index : {GCLP_HICON, GCLP_HICONSM}) {
    auto* icon = reinterpret_cast<HICON>(GetClassLongPtrW(window_.hwnd(), index));
    ASSERT_NE(icon, nullptr) << index;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof(colour), &colour);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    const int size = colour.bmWidth;
    EXPECT_EQ(size, GetSystemMetrics(index == GCLP_HICON ? SM_CXICON : SM_CXSMICON));
    // A picture: mostly drawn, in more than a flat colour or two.
    const IconPicture picture = picture_of(icon, size);
    EXPECT_GE(picture.opaque, size * size / 3) << size;
    EXPECT_GE(picture.colours, 4u) << size;
  }
}

}  // namespace
}  // namespace harvolin
