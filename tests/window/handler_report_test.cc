/*
 * Checks how a failing button handler is turned into one line of text. describe_failure is tested
 * alone on exception pointers, while run_handler runs lambdas that throw or return and writes its
 * report to a string stream. One test lets read_cycle_count do the throwing, so the escaping of
 * typed text is checked from the entry to the report.
 */
#include "window/handler_report.h"

#include <gtest/gtest.h>

#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>

#include "run/run_inputs.h"

namespace {

// Declared outside harvolin, so its readable name is "(anonymous namespace)::CustomFailure" with
// no harvolin:: in front, as the table below expects.
struct CustomFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

namespace harvolin {
namespace {

TEST(HandlerReportTest, DescribesTypeAndMessage) {
  const struct {
    const char* name;
    std::exception_ptr failure;
    const char* expected;
  } cases[] = {
      {"invalid_argument",
       std::make_exception_ptr(std::invalid_argument("not a whole number: \"abc\"")),
       "Exception in button handler calculation_start: std::invalid_argument: "
       "not a whole number: \"abc\""},
      {"own type in a namespace", std::make_exception_ptr(CustomFailure("disk full")),
       "Exception in button handler calculation_start: "
       "(anonymous namespace)::CustomFailure: disk full"},
      {"not a std::exception", std::make_exception_ptr(42),
       "Exception in button handler calculation_start: unknown exception"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe_failure("button handler calculation_start", c.failure), c.expected)
        << c.name;
  }
}

TEST(HandlerReportTest, RunHandlerReportsOneLineAndReturnsFalseOnFailure) {
  std::ostringstream err;
  // Shows that the false result comes from the throw and not from a handler that was never called.
  bool ran_to_the_throw = false;
  const bool ok = run_handler(
      "button handler x",
      [&] {
        ran_to_the_throw = true;
        throw std::out_of_range("The number of cycles 2000000 is out of range.");
      },
      err);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ran_to_the_throw);
  EXPECT_EQ(err.str(),
            "Exception in button handler x: std::out_of_range: "
            "The number of cycles 2000000 is out of range.\n");
}

TEST(HandlerReportTest, AnEntryTextWithControlsGivesOneVisibleLine) {
  std::ostringstream err;
  // Holds a line feed, a terminal escape sequence, a right-to-left override and a carriage return,
  // each able to disturb how a line is displayed.
  const std::string typed = "12\n\x1b[2J\u202eFake: saved\r";
  EXPECT_FALSE(run_handler(
      "button handler calculation_start",
      [&] { (void)read_cycle_count(typed); }, err));
  const std::string report = err.str();
  // The first newline is also the last character, so the report is a single line.
  EXPECT_EQ(report.find('\n'), report.size() - 1) << report;
  EXPECT_EQ(report.find('\r'), std::string::npos) << report;
  EXPECT_EQ(report.find('\x1b'), std::string::npos) << report;
  EXPECT_EQ(report.find("\u202e"), std::string::npos) << report;
  EXPECT_NE(report.find("\"12\\n\\x1b[2J\\u202eFake: saved\\r\""), std::string::npos) << report;
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(report.rfind("Exception in button handler calculation_start: harvolin::EntryRefusal: "
                         "The number of cycles ",
                         0),
            0u)
      << report;
}

TEST(HandlerReportTest, RunHandlerIsSilentWhenTheHandlerSucceeds) {
  std::ostringstream err;
  int calls = 0;
  EXPECT_TRUE(run_handler("button handler x", [&] { ++calls; }, err));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(err.str().empty());
}

}  // namespace
}  // namespace harvolin
