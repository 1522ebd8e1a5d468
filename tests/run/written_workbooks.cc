// Writes the workbooks of whole runs, with the cells each must hold, into the
// working directory. Built for Windows as windows_workbooks, whose workbooks
// the build machine's readers check (tests/run/read_with_real_readers.py), as
// Windows has no .xlsx reader here; and for Linux as linux_workbooks, whose
// workbooks the Windows build's must equal byte for byte
// (tests/run/compare_workbooks.py). Prints the names the script takes.

#include <filesystem>
#include <iostream>

#include "reader_cases.h"

int main() {
  int positive = 0, negative = 0;
  const std::string names =
      harvolin::test::write_reader_cases(std::filesystem::current_path(), positive, negative);
  // The runs must really hold both kinds of profit for the red check to mean much.
  if (positive == 0 || negative == 0) {
    std::cerr << "the runs hold no rows of positive or no rows of negative profit\n";
    return 1;
  }
  std::cout << names << "\n";
  return 0;
}
