/*
 * Checks the Japanese sentence that failure_text() makes from a captured exception.
 * every_failure() builds one table of exceptions, some caught from the real entry readers and the
 * others constructed directly, and both tests walk it. Each row also lists the Latin text its
 * sentence may quote, which without() cuts out before the first test looks for leftover letters. A
 * new kind of failure is covered by both tests once it has a row, though the second picks its rows
 * by the start of their name.
 */
#include "window/failure_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/entry_refusal.h"
#include "run/out_of_memory.h"
#include "run/run_inputs.h"
#include "saving/save_failure.h"

namespace harvolin {
namespace {

/// The file every save failure here names, from the root.
constexpr char kTarget[] = "/home/ユーザー/結果/output.xlsx";

/// One failure a run can end in, and the parts of its text that may be in
/// Latin letters: the file's path, the button's name, the user's own text,
/// commands to type and the system's words where the program has none.
struct Case {
  std::string name;
  // Holds the exception itself, so that failure_text() can tell failures apart by their type and
  // contents.
  std::exception_ptr failure;
  // Quoted entries include their quotation marks, as the sentence shows them.
  std::vector<std::string> latin;  ///< besides "Calculation"
  std::string must_say;            ///< a part the text must hold
};

// Runs `read` and hands back whatever it throws, so a row holds the reader's own refusal and not
// an imitation. If `read` accepts the text, the logic_error thrown after the try block leaves this
// function and fails the test that asked for the table.
std::exception_ptr refusal_of(const std::function<void()>& read) {
  try {
    read();
  } catch (...) {
    return std::current_exception();
  }
  throw std::logic_error("the text was accepted");
}

// Each problem carries the system's words "Input/output error", but only the kOther row lists them
// as permitted Latin. A sentence for any other problem that quoted them would leave letters behind
// and fail.
std::exception_ptr save_failure(SaveProblem problem, bool earlier_incomplete = false,
                                std::string unfinished = {}) {
  SaveFailure::Parts parts(problem, kTarget, "Input/output error");
  parts.earlier_incomplete = earlier_incomplete;
  parts.unfinished_file = std::move(unfinished);
  return std::make_exception_ptr(SaveFailure(std::move(parts), "Cannot save ..."));
}

std::vector<Case> every_failure() {
  std::vector<Case> cases = {
      {"cycles no number", refusal_of([] { read_cycle_count("abc"); }), {"\"abc\""},
       "サイクル：に整数を入力してください（入力: \"abc\"）"},
      {"cycles with a hidden character", refusal_of([] { read_cycle_count("3\u200b00"); }),
       {"\"3\\u200b00\""}, "\"3\\u200b00\""},
      {"cycles too many", refusal_of([] { read_cycle_count("2000000"); }), {"\"2000000\""},
       "-9,223,372,036,854,775,808 から 1,048,561 までの整数"},
      {"tickets no number", refusal_of([] { read_ticket_count("3.5", 300); }), {"\"3.5\""},
       "枚数：に整数を入力してください"},
      {"tickets negative", refusal_of([] { read_ticket_count("-5", 300); }), {"\"-5\""},
       "0 から 30,744,573,456,182,586 までの整数"},
      {"tickets beyond 64 bits below", refusal_of([] { read_ticket_count("-99999999999999999999", 300); }),
       {"\"-99999999999999999999\""}, "0 から 30,744,573,456,182,586 までの整数"},
      {"tickets too many without cycles", refusal_of([] { read_ticket_count("99999999999999999999", 0); }),
       {"\"99999999999999999999\""}, "-30,744,573,456,182,586 から 30,744,573,456,182,586"},
  };
  const struct {
    SaveProblem problem;
    const char* name;
    std::vector<std::string> latin;
    const char* must_say;
  } saves[] = {
      {SaveProblem::kInUse, "in use", {}, "ほかのプログラムで開かれています"},
      {SaveProblem::kReadOnly, "read-only", {}, "読み取り専用"},
      {SaveProblem::kFolder, "a folder", {}, "フォルダーのため"},
      {SaveProblem::kNotRegularFile, "no regular file", {}, "通常のファイルではない"},
      {SaveProblem::kNoPermission, "no permission", {}, "権限がありません"},
      {SaveProblem::kOthersFile, "another user's file", {}, "ほかのユーザーのファイル"},
      {SaveProblem::kAppendOnlyFolder, "append-only folder", {"chattr +a", "chattr -a"}, "フォルダーは追記専用"},
      {SaveProblem::kImmutableFile, "immutable file", {"chattr +i", "chattr -i"}, "変更不可"},
      {SaveProblem::kAppendOnlyFile, "append-only file", {"chattr +a", "chattr -a"}, "は追記専用"},
      {SaveProblem::kDiskFull, "disk full", {}, "ディスクがいっぱい"},
      {SaveProblem::kFileTooLarge, "file-size limit", {}, "大きさの上限"},
      {SaveProblem::kFolderGone, "folder gone", {"/home/ユーザー/結果"}, "/home/ユーザー/結果 がなくなっています"},
      {SaveProblem::kChangedMeanwhile, "changed meanwhile", {}, "移動したか置き換えました"},
      {SaveProblem::kOther, "anything else", {"Input/output error"}, "（Input/output error）"},
  };
  for (const auto& save : saves) {
    std::vector<std::string> latin = save.latin;
    // Added to every row here, since each save failure names the file; the table above lists only
    // what a row quotes besides.
    latin.push_back(kTarget);
    cases.push_back({std::string("save: ") + save.name, save_failure(save.problem), latin,
                     save.must_say});
  }
  // Same problem as the "disk full" row, with only the flag changed: the flag must alter the
  // sentence, or the check for distinct texts fails.
  cases.push_back({"save: incomplete in place", save_failure(SaveProblem::kDiskFull, true),
                   {kTarget}, "不完全なまま残っています"});
  cases.push_back({"save: unfinished file left",
                   save_failure(SaveProblem::kDiskFull, false, "/home/ユーザー/結果/.output.xlsx.x"),
                   {kTarget, "/home/ユーザー/結果/.output.xlsx.x"}, "手で削除してください"});
  const struct {
    OutOfMemory::Stage stage;
    const char* name;
    const char* must_say;
  } stages[] = {
      {OutOfMemory::Stage::kDraw, "draw", "抽選の途中で"},
      {OutOfMemory::Stage::kSheet, "sheet", "シートの作成中に"},
      {OutOfMemory::Stage::kSave, "save", "保存の途中で"},
  };
  for (const auto& stage : stages) {
    cases.push_back({std::string("out of memory: ") + stage.name,
                     std::make_exception_ptr(OutOfMemory(stage.stage, kTarget, false)), {kTarget},
                     stage.must_say});
  }
  // Differs from the "draw" row only in its last argument, which must bring in the warning about
  // an incomplete file.
  cases.push_back({"out of memory in place",
                   std::make_exception_ptr(OutOfMemory(OutOfMemory::Stage::kDraw, kTarget, true)),
                   {kTarget}, "不完全なまま残っています"});
  // A plain bad_alloc carries neither stage nor path, so its sentence may quote nothing.
  cases.push_back({"out of memory elsewhere", std::make_exception_ptr(std::bad_alloc()), {},
                   "メモリが足りなくなった"});
  cases.push_back({"anything else", std::make_exception_ptr(std::runtime_error("no display")),
                   {"no display"}, "（no display）"});
  return cases;
}

/// `text` without every occurrence of the parts in `latin`, the longest
/// first (a folder's path is a part of its file's).
std::string without(std::string text, std::vector<std::string> latin) {
  // For the "folder gone" row, cutting "/home/ユーザー/結果" first would leave "/output.xlsx", which the
  // full path no longer matches, and its letters would count as English.
  std::sort(latin.begin(), latin.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& part : latin) {
    // The search resumes at the same position because the erase moved the following text there. No
    // part may be empty: it would match forever without shortening the text.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
      text.erase(at, part.size());
    }
  }
  return text;
}

TEST(FailureText, EveryFailureIsToldInJapaneseWithItsOwnWords) {
  // Kept across the whole loop, so that each sentence is compared with those of all earlier rows.
  std::set<std::string> texts;
  for (const Case& c : every_failure()) {
    SCOPED_TRACE(c.name);
    const std::string text = failure_text(c.failure);
    EXPECT_NE(text.find(c.must_say), std::string::npos) << text;
    // No English: once the path, the button's name, the user's text and
    // what the program cannot word itself are taken out, no Latin letter
    // is left, and the text ends as a Japanese sentence does.
    std::vector<std::string> latin = c.latin;
    latin.push_back("Calculation");
    const std::string rest = without(text, latin);
    EXPECT_EQ(std::count_if(rest.begin(), rest.end(),
                            [](char byte) {
                              // Comparing single bytes is enough: in UTF-8 every byte of a
                              // Japanese character lies outside ASCII, so none can pass for a
                              // letter.
                              return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
                            }),
              0)
        << "Latin letters in: " << rest;
    EXPECT_TRUE(text.ends_with("。") || text.ends_with("）")) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    // Each kind its own words: the user acts differently on each.
    EXPECT_TRUE(texts.insert(text).second) << "said of another failure too: " << text;
  }
}

TEST(FailureText, AFileIsNamedFromTheRoot) {
  for (const Case& c : every_failure()) {
    // Rows are chosen by name, colon included. "out of memory elsewhere" has none and is skipped,
    // as its bad_alloc knows no file.
    if (c.name.starts_with("save:") || c.name.starts_with("out of memory:")) {
      EXPECT_NE(failure_text(c.failure).find(kTarget), std::string::npos) << c.name;
    }
  }
}

}  // namespace
}  // namespace harvolin
