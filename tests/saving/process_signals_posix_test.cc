#include "saving/process_signals_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iostream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "run/calculation_run.h"
#include "saving/replacement_file.h"
#include "saving/replacement_file_linux.h"
#include "saving/replacement_file_test_support.h"
#include "saving/standard_descriptors.h"
#include "support/child_outcome_posix.h"
#include "support/fake_run_host.h"
#include "support/scratch_directory.h"
#include "window/handler_report.h"

// What set_up_process_signals() changes for a run, each case in a child
// process whose limits and standard output may be changed: with it, a
// file-size limit and a closed standard output end a write, not the program.
namespace harvolin::test {
namespace {

/// The seed of every run here.
constexpr std::uint64_t kSeed = 20240611;
/// The file-size limit of the children: far below what the runs write.
constexpr rlim_t kFileSizeLimit = 64 * 1024;

/// What `scenario` returns, run in a child process that first calls
/// set_up_process_signals() when `set_up` is true; or how the child ended
/// when it did not return ("ended by signal N"). The child is ended as hung
/// after 60 seconds.
std::string outcome_with_set_up(bool set_up, const std::function<std::string()>& scenario) {
  ChildOptions options{.seconds = 60};
  if (set_up) options.set_up = set_up_process_signals;
  return outcome_in_child(scenario, options);
}

/// Lowers the file-size limit of this (child) process to kFileSizeLimit.
void limit_file_size() {
  const rlimit limit{kFileSizeLimit, kFileSizeLimit};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("no limit set");
}

/// One way a large save meets the file-size limit.
struct FileSizeCase {
  const char* name;
  bool set_up;     ///< whether the child sets its signals up first
  bool whole_run;  ///< a whole run reported as the window reports it, or one
                   ///< ReplacementFile written directly
  bool allow_anonymous;
  const char* expected;  ///< the outcome; "{reason}" is EFBIG's text
};

void PrintTo(const FileSizeCase& limit, std::ostream* out) { *out << limit.name; }

const FileSizeCase kFileSizeCases[] = {
    {"WholeRun", true, true, true,
     "Exception in button handler calculation_start: harvolin::SaveFailure: "
     "Cannot save \"{folder}/output.xlsx\": {reason}\n"},
    {"AnonymousRoute", true, false, true, "write failed: {reason}"},
    {"NamedRoute", true, false, false, "write failed: {reason}"},
    // Without the set-up, the limit ends the program; which is why it exists.
    {"WholeRunWithoutSetUp", false, true, true, "ended by signal 25"},
};

class FileSizeLimit : public ::testing::TestWithParam<FileSizeCase> {};

INSTANTIATE_TEST_SUITE_P(Saves, FileSizeLimit, ::testing::ValuesIn(kFileSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(FileSizeLimit, EndsTheSaveWithTheSystemsReasonAndLeavesTheEarlierFile) {
  static_assert(SIGXFSZ == 25, "the expected outcome names SIGXFSZ by number");
  const FileSizeCase& limit = GetParam();
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");

  const std::string outcome = outcome_with_set_up(limit.set_up, [&] {
    limit_file_size();
    if (limit.whole_run) {
      FakeRunHost host("20000", "10");
      RandomEngine engine(kSeed);
      std::ostringstream out;
      std::ostringstream err;
      run_handler("button handler calculation_start",
                  [&] { run_calculation(host, out, engine); }, err);
      return err.str();
    }
    RoutedReplacementFile file("./output.xlsx", {.allow_anonymous = limit.allow_anonymous});
    const std::string block(4096, 'x');
    const int fd = static_cast<int>(file.native_file());
    for (rlim_t written = 0; written <= 2 * kFileSizeLimit; written += block.size()) {
      if (!write_all(fd, block)) return std::string("write failed: ") + std::strerror(errno);
    }
    return std::string("the limit did not hold");
  });

  std::string expected = limit.expected;
  if (const std::size_t at = expected.find("{reason}"); at != std::string::npos) {
    expected.replace(at, 8, std::strerror(EFBIG));
  }
  if (const std::size_t at = expected.find("{folder}"); at != std::string::npos) {
    expected.replace(at, 8, scratch.path().string());
  }
  EXPECT_EQ(outcome, expected);
  EXPECT_EQ(file_content("output.xlsx"), "earlier");
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
}

/// One way a run meets a standard output whose reader has gone.
struct ClosedOutputCase {
  const char* name;
  bool set_up;
  const char* expected;
};

void PrintTo(const ClosedOutputCase& closed, std::ostream* out) { *out << closed.name; }

const ClosedOutputCase kClosedOutputCases[] = {
    {"SetUp", true, "saved, dialog \"Calculation Completed\""},
    // Without the set-up, the first line printed ends the program.
    {"WithoutSetUp", false, "ended by signal 13"},
};

class ClosedStandardOutput : public ::testing::TestWithParam<ClosedOutputCase> {};

INSTANTIATE_TEST_SUITE_P(Runs, ClosedStandardOutput, ::testing::ValuesIn(kClosedOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ClosedStandardOutput, DoesNotEndTheRun) {
  static_assert(SIGPIPE == 13, "the expected outcome names SIGPIPE by number");
  ScratchDirectory scratch;
  const std::string outcome = outcome_with_set_up(GetParam().set_up, [] {
    int output[2];
    if (::pipe(output) != 0 || ::close(output[0]) != 0 || ::dup2(output[1], STDOUT_FILENO) < 0) {
      return std::string("no closed output");
    }
    FakeRunHost host("50", "10");
    RandomEngine engine(kSeed);
    run_calculation(host, std::cout, engine);
    if (host.dialogs.size() != 1) return std::string("no dialog");
    return "saved, dialog \"" + host.dialogs.front().second + "\"";
  });
  EXPECT_EQ(outcome, GetParam().expected);
  if (GetParam().set_up) {
    EXPECT_EQ(file_content("output.xlsx").rfind("PK\x03\x04", 0), 0u);
    EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
  }
}

/// Which standard streams a program is started without.
struct ClosedStreamsCase {
  const char* name;
  std::vector<int> closed;
};

void PrintTo(const ClosedStreamsCase& closed, std::ostream* out) { *out << closed.name; }

const ClosedStreamsCase kClosedStreamsCases[] = {
    {"Input", {STDIN_FILENO}},
    {"Output", {STDOUT_FILENO}},
    {"Error", {STDERR_FILENO}},
    {"OutputAndError", {STDOUT_FILENO, STDERR_FILENO}},
    {"All", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}},
};

class ClosedStandardStreams : public ::testing::TestWithParam<ClosedStreamsCase> {};

INSTANTIATE_TEST_SUITE_P(AtStart, ClosedStandardStreams, ::testing::ValuesIn(kClosedStreamsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ClosedStandardStreams, AreGivenTheNullDeviceSoThatNothingTakesTheirPlace) {
  ScratchDirectory scratch;
  const std::string outcome = outcome_with_set_up(true, [] {
    for (const int fd : GetParam().closed) ::close(fd);
    keep_standard_descriptors_taken();
    // What the toolkit does next: open a connection, which must not become
    // a standard stream.
    const int connection = ::open("connection", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (connection <= STDERR_FILENO) {
      return "the connection took the standard stream " + std::to_string(connection);
    }
    for (const int fd : GetParam().closed) {
      struct stat status {};
      if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
        return "the standard stream " + std::to_string(fd) + " is no device";
      }
    }
    // A run prints, fails and reports on these streams, then runs again.
    FakeRunHost refused("abc", "10");
    FakeRunHost host("50", "10");
    RandomEngine engine(kSeed);
    run_handler("button handler calculation_start",
                [&] { run_calculation(refused, std::cout, engine); }, std::cerr);
    run_calculation(host, std::cout, engine);
    std::cout.flush();
    std::cerr.flush();
    struct stat connection_status {};
    if (::fstat(connection, &connection_status) != 0 || connection_status.st_size != 0) {
      return std::string("the run wrote into the connection");
    }
    if (host.dialogs.size() != 1) return std::string("no dialog");
    return "saved, dialog \"" + host.dialogs.front().second + "\"";
  });
  EXPECT_EQ(outcome, "saved, dialog \"Calculation Completed\"");
  EXPECT_EQ(file_content("output.xlsx").rfind("PK\x03\x04", 0), 0u);
}

}  // namespace
}  // namespace harvolin::test
