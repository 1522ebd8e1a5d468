#include "win32_window/main_window.h"
#include "win32_window/standard_streams.h"
#include "window/standard_descriptors.h"

int main() {
  harvolin::keep_standard_descriptors_taken();
  harvolin::connect_standard_streams();
  harvolin::MainWindow root;
  root.show(SW_SHOWDEFAULT);
  return root.run_until_closed();
}
