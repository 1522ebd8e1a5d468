// Every window test needs a display to create its windows on. Without one
// (under Wine: no X server, DISPLAY unset) each would fail on its own with
// Windows' error 1400; this stops the whole program before the first test
// with a message that says what to do instead.

#include <windows.h>

#include <gtest/gtest.h>

namespace harvolin::test {
namespace {

/// Whether this process can create a top-level window.
bool display_reachable() {
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  if (probe == nullptr) return false;
  DestroyWindow(probe);
  return true;
}

/// Fails the program before its first test when no window can be created.
class DisplayRequired : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!display_reachable()) {
      FAIL() << "These window tests need a display and none is reachable (Windows error "
             << GetLastError() << "): run them under xvfb-run -a, e.g. "
             << "`xvfb-run -a ctest --preset windows`";
    }
  }
};

[[maybe_unused]] ::testing::Environment* const display_required =
    ::testing::AddGlobalTestEnvironment(new DisplayRequired);

}  // namespace
}  // namespace harvolin::test
