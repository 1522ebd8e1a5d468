/*
 * Turns the exception that ended a run into Japanese sentences for the user. failure_text()
 * rethrows it and chooses the wording by its type: a refused entry, a failed save and exhausted
 * memory each have a text_of() overload that builds the text from the data the exception carries.
 * Anything else gets a general sentence that quotes the exception's message. Nothing is kept
 * between calls.
 */
#include "window/failure_text.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include "run/entry_refusal.h"
#include "run/entry_text.h"
#include "run/out_of_memory.h"
#include "saving/save_failure.h"
#include "text/visible_text.h"
#include "window/handler_report.h"

namespace harvolin {
namespace {

/// `value` with its digits grouped by threes (1,048,561).
std::string grouped(std::int64_t value) {
  // Works on the decimal text, not the number, so even the lowest 64-bit value needs no negation.
  const std::string digits = std::to_string(value);
  const std::size_t first = value < 0 ? 1 : 0;
  std::string shown = digits.substr(0, first);
  for (std::size_t i = first; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is left: 1048561 gets one with 6 left
    // and one with 3 left, giving 1,048,561. The test against `first` prevents a leading comma, so
    // -100 does not become -,100.
    if (i > first && (digits.size() - i) % 3 == 0) shown += ',';
    shown += digits[i];
  }
  return shown;
}

/// The entry's label as the window shows it.
std::string label_of(RunEntry entry) {
  return entry == RunEntry::kCycles ? "サイクル：" : "枚数：";
}

std::string text_of(const EntryRefusal& refusal) {
  const std::string label = label_of(refusal.entry());
  const std::string typed = "（入力: " + quoted_entry_text(refusal.text()) + "）";
  // Both bounds come from the exception, so the text follows whatever limits refused the entry.
  const std::string range =
      grouped(refusal.lowest()) + " から " + grouped(refusal.highest()) + " までの整数";
  switch (refusal.problem()) {
    case EntryRefusal::Problem::kNotWholeNumber:
      return label + "に整数を入力してください" + typed;
    case EntryRefusal::Problem::kNegative:
      return label + "にマイナスの数は使えません。" + range + "を入力してください" + typed;
    // Leaves the switch for the longer text below, which gives the range and then the reason for
    // the upper limit.
    case EntryRefusal::Problem::kOutOfRange:
      break;
  }
  std::string text = label + "には " + range + "を入力してください" + typed + "。";
  if (refusal.entry() == RunEntry::kCycles) {
    text += "結果のシートに入るのは " + grouped(refusal.highest()) + " サイクルまでです。";
  } else {
    text += "1サイクルの金額（1枚 300 円）が扱える金額を超えないようにするためです。";
  }
  return text;
}

/// The folder of the file `target` (UTF-8).
std::string folder_of(const std::string& target) {
  // Going through std::u8string makes the path read the bytes as UTF-8 on every system; a plain
  // std::string would be taken as the ANSI code page on Windows.
  const std::filesystem::path path(std::u8string(target.begin(), target.end()));
  const std::u8string folder = path.parent_path().u8string();
  return std::string(folder.begin(), folder.end());
}

/// What went wrong with the file `p`, and what to do, by `problem`.
std::string save_problem_text(SaveProblem problem, const std::string& p,
                              const std::string& reason) {
  // Ends the messages whose advice is to press the button again; the other cases give different
  // advice.
  const std::string again = "もう一度 Calculation を押してください。";
  switch (problem) {
    case SaveProblem::kInUse:
      return p + " はほかのプログラムで開かれています。そちらで閉じてから、" + again;
    case SaveProblem::kReadOnly:
      return p + " は読み取り専用のため、上書きできません。読み取り専用を解除してから、" + again;
    case SaveProblem::kFolder:
      return p + " はフォルダーのため、ファイルとして保存できません。" +
             "そのフォルダーの名前を変えるか、別のフォルダーから起動してください。";
    case SaveProblem::kNotRegularFile:
      return p + " は通常のファイルではない（パイプやデバイスなど）ため、保存できません。" +
             "それを取り除くか、別のフォルダーから起動してください。";
    case SaveProblem::kNoPermission:
      return p + " に保存する権限がありません。書き込めるフォルダーから起動してください。";
    case SaveProblem::kOthersFile:
      return p + " はほかのユーザーのファイルで、このフォルダーでは置き換えられません。" +
             "持ち主に消してもらうか、別のフォルダーから起動してください。";
    case SaveProblem::kAppendOnlyFolder:
      return p + " のフォルダーは追記専用（chattr +a）のため、ファイルを置き換えられません。" +
             "属性を外すか（chattr -a）、別のフォルダーから起動してください。";
    case SaveProblem::kImmutableFile:
      return p + " は変更不可（chattr +i）のため、置き換えられません。" +
             "管理者に属性を外してもらうか（chattr -i）、別のフォルダーから起動してください。";
    case SaveProblem::kAppendOnlyFile:
      return p + " は追記専用（chattr +a）のため、置き換えられません。" +
             "管理者に属性を外してもらうか（chattr -a）、別のフォルダーから起動してください。";
    case SaveProblem::kDiskFull:
      return "ディスクがいっぱいのため、" + p + " を保存できませんでした。" +
             "空き容量を増やしてから、" + again;
    case SaveProblem::kFileTooLarge:
      return p + " がファイルの大きさの上限を超えるため、保存できませんでした。" +
             "サイクル数を減らしてから、" + again;
    case SaveProblem::kFolderGone:
      return p + " を保存するフォルダー " + folder_of(p) + " がなくなっています。" +
             "フォルダーを作り直すか、別のフォルダーから起動し直してください。";
    case SaveProblem::kChangedMeanwhile:
      return p + " を開いている間に、ほかのプログラムがそれを移動したか置き換えました。" + again;
    // The one case that shows `reason`: with no wording of its own for the problem, the text
    // quotes the reason through visible_text().
    case SaveProblem::kOther:
      break;
  }
  return p + " を保存できませんでした（" + visible_text(reason) + "）。";
}

std::string text_of(const SaveFailure& failure) {
  const SaveFailure::Parts& parts = failure.parts();
  std::string text = save_problem_text(parts.problem, parts.target, parts.reason);
  // This addition and the next are independent of the problem and of each other, so one message
  // may carry both, neither or either.
  if (parts.earlier_incomplete) {
    text += "フォルダーに新しいファイルを作れないため、以前の " + parts.target +
            " は上書きの途中で、不完全なまま残っています。";
  }
  if (!parts.unfinished_file.empty()) {
    text += "書きかけのファイル " + parts.unfinished_file + " を削除できませんでした。" +
            "お手数ですが、手で削除してください。";
  }
  return text;
}

std::string text_of(const OutOfMemory& failure) {
  std::string text = "メモリが足りなくなったため、";
  // Each stage adds only the middle of the sentence, which the line after the switch completes.
  switch (failure.stage()) {
    case OutOfMemory::Stage::kDraw: text += "抽選の途中で"; break;
    case OutOfMemory::Stage::kSheet: text += "シートの作成中に"; break;
    case OutOfMemory::Stage::kSave: text += "保存の途中で"; break;
  }
  text += "止まりました。";
  // Tells the user whether the earlier file can still be relied on: either it is left half
  // overwritten, or it was not touched.
  text += failure.earlier_incomplete()
              ? "以前の " + failure.target() + " は上書きの途中で、不完全なまま残っています。"
              : failure.target() + " は書き換えていません。";
  text += "ほかのプログラムを閉じるか、サイクル数を減らしてから、もう一度 Calculation を押して"
          "ください。";
  return text;
}

}  // namespace

std::string failure_text(const std::exception_ptr& failure) {
  try {
    // `failure` must hold an exception, as rethrowing a null pointer is undefined behaviour.
    std::rethrow_exception(failure);
  } catch (const EntryRefusal& refusal) {
    return text_of(refusal);
  } catch (const SaveFailure& save) {
    return text_of(save);
  } catch (const OutOfMemory& memory) {
    return text_of(memory);
  } catch (const std::bad_alloc&) {
    // A plain std::bad_alloc carries no stage or target, so this text names neither. OutOfMemory
    // has its handler earlier, which keeps its more detailed text.
    return "メモリが足りなくなったため、計算できませんでした。ほかのプログラムを閉じてから、"
           "もう一度 Calculation を押してください。";
  } catch (...) {
  }
  // Gives the message of a std::exception, or "unknown exception" for any other thrown type, since
  // failure_message() is empty just then.
  const std::string words = failure_message(failure).value_or(exception_type_name(failure));
  return "思いがけないエラーのため、計算できませんでした（" + words + "）。";
}

}  // namespace harvolin
