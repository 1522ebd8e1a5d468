#include "window/handler_report.h"

#include <gtest/gtest.h>

#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>

#include "run/entry_text.h"

namespace {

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

TEST(HandlerReportTest, VisibleTextEscapesEveryControlAndKeepsOtherText) {
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text and quotes", "Cannot save \"./output.xlsx\": 100%",
       "Cannot save \"./output.xlsx\": 100%"},
      {"line breaks and tab", "a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
      {"escape, NUL, DEL", std::string("\x1b[31mred\0x\x7f", 11), "\\x1b[31mred\\x00x\\x7f"},
      {"C1 controls as characters", "\u0085next\u009b1m", "\\u0085next\\u009b1m"},
      {"direction controls",
       "\u202aa\u202bb\u202cc\u202dd\u202ee\u2066f\u2067g\u2068h\u2069i\u200ej\u200fk\u061cl",
       "\\u202aa\\u202bb\\u202cc\\u202dd\\u202ee\\u2066f\\u2067g\\u2068h\\u2069i"
       "\\u200ej\\u200fk\\u061cl"},
      {"letters of other scripts and joiners kept", "３００ évé \u200d 漢字 \U0001F600",
       "３００ évé \u200d 漢字 \U0001F600"},
      {"bytes that are no UTF-8", "a\x9b" "b\xc3\xe2\x80", "a\\x9bb\\xc3\\xe2\\x80"},
      {"overlong and surrogate forms", "\xc0\xaf\xed\xa0\x80",
       "\\xc0\\xaf\\xed\\xa0\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(visible_text(c.text), c.shown) << c.name;
}

TEST(HandlerReportTest, AnEntryTextWithControlsGivesOneVisibleLine) {
  std::ostringstream err;
  const std::string typed = "12\n\x1b[2J\u202eFake: saved\r";
  EXPECT_FALSE(run_handler(
      "button handler calculation_start",
      [&] { (void)parse_entry_number(typed, "number of cycles"); }, err));
  const std::string report = err.str();
  EXPECT_EQ(report.find('\n'), report.size() - 1) << report;
  EXPECT_EQ(report.find('\r'), std::string::npos) << report;
  EXPECT_EQ(report.find('\x1b'), std::string::npos) << report;
  EXPECT_EQ(report.find("\u202e"), std::string::npos) << report;
  EXPECT_NE(report.find("\"12\\n\\x1b[2J\\u202eFake: saved\\r\""), std::string::npos) << report;
  EXPECT_EQ(report.rfind("Exception in button handler calculation_start: std::invalid_argument: "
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
