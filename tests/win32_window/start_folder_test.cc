#include "win32_window/start_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/scratch_directory.h"
#include "text/wide_text_win32.h"

namespace harvolin {
namespace {

/// `path` as UTF-8, for a failure's message.
std::string shown(const std::filesystem::path& path) { return utf8_from_wide(path.wstring()); }

/// Started in a scratch folder, with a Documents folder of the test's own
/// elsewhere (its name Japanese, as a user's may be).
class StartFolderTest : public ::testing::Test {
 protected:
  StartFolderTest() { std::filesystem::create_directories(documents_); }

  /// Whether the working folder is `folder`.
  static bool working_in(const std::filesystem::path& folder) {
    return std::filesystem::equivalent(std::filesystem::current_path(), folder);
  }

  test::ScratchDirectory dir_;
  const std::filesystem::path started_in_ = std::filesystem::current_path();
  const std::filesystem::path documents_ =
      dir_.path() / L"OneDrive" / L"\x30C9\x30AD\x30E5\x30E1\x30F3\x30C8";
};

/// The arguments a program may be started with, and whether they ask for
/// the Documents folder.
struct ArgumentsCase {
  const char* name;
  std::vector<std::wstring> arguments;
  bool enters_documents;
};

class StartArgumentsTest : public StartFolderTest,
                           public ::testing::WithParamInterface<ArgumentsCase> {};

TEST_P(StartArgumentsTest, OnlyTheDocumentsFlagAloneEntersDocuments) {
  int lookups = 0;
  enter_start_folder(GetParam().arguments, [&] {
    ++lookups;
    return std::optional(documents_);
  });
  EXPECT_TRUE(working_in(GetParam().enters_documents ? documents_ : started_in_))
      << shown(std::filesystem::current_path());
  // The system is asked for the folder only when the flag asks for it.
  EXPECT_EQ(lookups, GetParam().enters_documents ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, StartArgumentsTest,
    ::testing::Values(ArgumentsCase{"None", {}, false},
                      ArgumentsCase{"DocumentsFlag", {L"--documents"}, true},
                      ArgumentsCase{"FlagInOtherCase", {L"--Documents"}, false},
                      ArgumentsCase{"FlagWithSlash", {L"/documents"}, false},
                      ArgumentsCase{"FlagWithValue", {L"--documents=C:\\"}, false},
                      ArgumentsCase{"FlagAndMore", {L"--documents", L"x"}, false},
                      ArgumentsCase{"MoreAndFlag", {L"x", L"--documents"}, false},
                      ArgumentsCase{"EmptyArgument", {L""}, false}),
    [](const ::testing::TestParamInfo<ArgumentsCase>& info) { return std::string(info.param.name); });

TEST_F(StartFolderTest, StaysWhereStartedWhenTheSystemNamesNoDocuments) {
  enter_start_folder({std::wstring(kDocumentsFlag)}, [] { return std::nullopt; });
  EXPECT_TRUE(working_in(started_in_)) << shown(std::filesystem::current_path());
}

TEST_F(StartFolderTest, StaysWhereStartedWhenDocumentsIsGone) {
  std::filesystem::remove(documents_);
  EXPECT_NO_THROW(enter_start_folder({std::wstring(kDocumentsFlag)},
                                     [this] { return std::optional(documents_); }));
  EXPECT_TRUE(working_in(started_in_)) << shown(std::filesystem::current_path());
}

TEST(DocumentsFolderTest, IsMyDocumentsAsTheShellNamesIt) {
  const std::optional<std::filesystem::path> documents = documents_folder();
  ASSERT_TRUE(documents.has_value());
  // The same folder through the shell's older door, by its CSIDL.
  wchar_t personal[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, personal), S_OK);
  EXPECT_EQ(documents->wstring(), std::wstring(personal)) << shown(*documents);
  EXPECT_TRUE(std::filesystem::is_directory(*documents)) << shown(*documents);
}

}  // namespace
}  // namespace harvolin
