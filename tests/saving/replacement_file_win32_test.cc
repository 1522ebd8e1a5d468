#include "saving/replacement_file.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "saving/positioned_write.h"
#include "saving/replacement_file_test_support.h"
#include "saving/system_message_win32.h"
#include "support/scratch_directory.h"
#include "text/wide_text_win32.h"

// What ReplacementFile and positioned_write do on Windows beyond what every
// system shares: sharing, attributes, access rights, a killed program, and
// names outside ASCII.
namespace harvolin::test {
namespace {

/// Closes a handle when it goes.
struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

/// Opens `path` with `access` and `share`; fails the test when it cannot.
Handle open_file(const std::filesystem::path& path, DWORD access, DWORD share,
                 DWORD disposition = OPEN_EXISTING) {
  HANDLE handle = ::CreateFileW(path.wstring().c_str(), access, share, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE) << "cannot open " << path.string();
  return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

/// The DACL of the file at `path` in SDDL ("D:P(A;;FA;;;WD)"), or "" when the
/// system keeps none.
std::string dacl_of(const std::filesystem::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                              &descriptor) != ERROR_SUCCESS) {
    return "";
  }
  wchar_t* text = nullptr;
  std::string result;
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    result = utf8_from_wide(text);
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return result;
}

/// Gives the file at `path` the DACL written in SDDL as `sddl`; false when
/// the system does not take it.
bool set_dacl(const std::filesystem::path& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return false;
  }
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  std::wstring name = path.wstring();
  const DWORD error = ::SetNamedSecurityInfoW(
      name.data(), SE_FILE_OBJECT,
      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
      nullptr);
  ::LocalFree(descriptor);
  return error == ERROR_SUCCESS;
}

/// The SIDs (as "S-1-...") the DACL of the open file `file` lets in (read
/// through the handle: a file whose deletion is pending opens to no one).
std::set<std::string> admitted_by(NativeFile file) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  std::set<std::string> admitted;
  if (::GetSecurityInfo(reinterpret_cast<HANDLE>(file), SE_FILE_OBJECT,
                        DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot read the rights of the new content";
    return admitted;
  }
  for (DWORD index = 0; dacl != nullptr && index < dacl->AceCount; ++index) {
    void* ace = nullptr;
    if (!::GetAce(dacl, index, &ace)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    wchar_t* sid = nullptr;
    if (::ConvertSidToStringSidW(&allowed->SidStart, &sid)) {
      admitted.insert(utf8_from_wide(sid));
      ::LocalFree(sid);
    }
  }
  ::LocalFree(descriptor);
  return admitted;
}

/// The SID of the user running the tests, as "S-1-...".
std::string current_user() {
  HANDLE token = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  const Handle owned(token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  EXPECT_TRUE(::GetTokenInformation(token, TokenUser, user.data(), size, &size));
  wchar_t* sid = nullptr;
  EXPECT_TRUE(::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid));
  const std::string result = utf8_from_wide(sid);
  ::LocalFree(sid);
  return result;
}

/// The DACL a file made plainly in the working directory gets, in SDDL.
std::string dacl_of_a_new_file() {
  { const Handle made = open_file("plain", GENERIC_WRITE, 0, CREATE_NEW); }
  const std::string rights = dacl_of("plain");
  std::filesystem::remove("plain");
  return rights;
}

/// The attributes of the file at `path`.
DWORD attributes_of(const std::filesystem::path& path) {
  return ::GetFileAttributesW(path.wstring().c_str());
}

/// What the save's target message reads for `target` and `reason`.
std::string failure(const std::filesystem::path& target, const char* reason) {
  return ReplacementFile::failure_message(target, reason);
}

/// The reason given whenever another program holds the target.
constexpr const char* kInUse =
    "the file is in use by another program; close it there and press Calculation again";

TEST(ReplacementFileWin32, CommitKeepsTheEarlierFilesAttributesAndAccessRights) {
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  ASSERT_TRUE(::SetFileAttributesW(L"output.xlsx", FILE_ATTRIBUTE_ARCHIVE |
                                                       FILE_ATTRIBUTE_HIDDEN |
                                                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
  // As the filesystem keeps them (Wine keeps fewer than Windows).
  const DWORD kept = attributes_of("output.xlsx");
  const bool has_rights = set_dacl("output.xlsx", L"D:P(A;;FA;;;WD)(A;;FR;;;BU)");
  const std::string rights = dacl_of("output.xlsx");

  ReplacementFile file("output.xlsx");
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();

  EXPECT_EQ(file_content("output.xlsx"), "new");
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(attributes_of("output.xlsx"), kept);
  if (!has_rights) GTEST_SKIP() << "this filesystem keeps no access rights";
  EXPECT_EQ(dacl_of("output.xlsx"), rights);
}

TEST(ReplacementFileWin32, TheNewContentIsTheOwnersAloneUntilCommitted) {
  ScratchDirectory scratch;
  const std::string folder_gives = dacl_of_a_new_file();
  ReplacementFile file("output.xlsx");
  const std::set<std::string> admitted = admitted_by(file.native_file());
  EXPECT_TRUE(admitted.count(current_user())) << "the owner is shut out";
  // The system account aside (Wine adds it to every file's rights), no one else.
  std::set<std::string> others = admitted;
  others.erase(current_user());
  others.erase("S-1-5-18");
  EXPECT_EQ(others, std::set<std::string>{});

  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();
  EXPECT_EQ(dacl_of("output.xlsx"), folder_gives);
}

TEST(ReplacementFileWin32, CommitTakesOverWhatTheEarlierFileHasThenNotAtTheStart) {
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  const bool has_rights = set_dacl("output.xlsx", L"D:P(A;;FA;;;WD)");
  const std::string rights_at_start = dacl_of("output.xlsx");

  ReplacementFile file("output.xlsx");
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  ASSERT_TRUE(::SetFileAttributesW(L"output.xlsx",
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  const DWORD attributes_then = attributes_of("output.xlsx");
  ASSERT_TRUE(attributes_then & FILE_ATTRIBUTE_HIDDEN);
  const bool has_new_rights = set_dacl("output.xlsx", L"D:P(A;;FR;;;WD)(A;;FA;;;BA)");
  const std::string rights_then = dacl_of("output.xlsx");
  file.commit();

  EXPECT_EQ(file_content("output.xlsx"), "new");
  EXPECT_EQ(attributes_of("output.xlsx"), attributes_then);
  if (!has_rights || !has_new_rights || rights_then == rights_at_start) {
    GTEST_SKIP() << "this filesystem keeps no access rights apart";
  }
  EXPECT_EQ(dacl_of("output.xlsx"), rights_then);
}

TEST(ReplacementFileWin32, AnEarlierFileRemovedDuringTheRunIsFollowedByAPlainNewFile) {
  ScratchDirectory scratch;
  const std::string folder_gives = dacl_of_a_new_file();
  write_file("output.xlsx", "earlier");
  ASSERT_TRUE(::SetFileAttributesW(L"output.xlsx", FILE_ATTRIBUTE_HIDDEN));
  set_dacl("output.xlsx", L"D:P(A;;FA;;;WD)");

  ReplacementFile file("output.xlsx");
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  ASSERT_TRUE(::SetFileAttributesW(L"output.xlsx", FILE_ATTRIBUTE_NORMAL));
  std::filesystem::remove("output.xlsx");
  file.commit();

  EXPECT_EQ(file_content("output.xlsx"), "new");
  EXPECT_FALSE(attributes_of("output.xlsx") & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(dacl_of("output.xlsx"), folder_gives);
}

TEST(ReplacementFileWin32, ASaveRemovesTheLeftoversOfEarlierSavesOfItsTargetAlone) {
  ScratchDirectory scratch;
  std::string used;
  {
    ReplacementFile probe("output.xlsx");
    ASSERT_EQ(scratch.entries().size(), 1u);
    used = *scratch.entries().begin();
  }
  // A program ended between the commit's first step and the swap leaves a
  // file of this shape: ".output.xlsx." XXXXXX <fixed end>.
  const std::string head = ".output.xlsx.";
  ASSERT_EQ(used.substr(0, head.size()), head);
  ASSERT_GT(used.size(), head.size() + 6);
  const std::string end = used.substr(head.size() + 6);
  const std::set<std::string> leftovers = {head + "Ab12Cd" + end, ".OUTPUT.XLSX.Qr34St" + end};
  const std::string held = head + "Zz90Yx" + end;
  const std::set<std::string> others = {
      ".other.xlsx.Ab12Cd" + end,  // another target's
      head + "Ab12Cd",             // without the fixed end
      head + "Ab12C" + end,        // too short
      head + "Ab-2Cd" + end,       // a character never drawn
      "output.xlsx.Ab12Cd" + end,  // not hidden
  };
  for (const auto& name : leftovers) write_file(name, "left over");
  for (const auto& name : others) write_file(name, "someone else's");
  write_file(held, "in use");
  std::filesystem::create_directory(head + "Fo1der" + end);
  const Handle holder = open_file(held, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                                          FILE_SHARE_DELETE);

  ReplacementFile file("output.xlsx");
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();

  std::set<std::string> expected = others;
  expected.insert({"output.xlsx", held, head + "Fo1der" + end});
  EXPECT_EQ(scratch.entries(), expected);
  EXPECT_EQ(file_content("output.xlsx"), "new");
}

TEST(ReplacementFileWin32, ANewTargetIsAPlainVisibleFile) {
  ScratchDirectory scratch;
  ReplacementFile file("output.xlsx");
  // Hidden while it is written.
  ASSERT_EQ(scratch.entries().size(), 1u);
  EXPECT_TRUE(attributes_of(*scratch.entries().begin()) & FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();
  EXPECT_EQ(file_content("output.xlsx"), "new");
  EXPECT_FALSE(attributes_of("output.xlsx") & FILE_ATTRIBUTE_HIDDEN);
}

TEST(ReplacementFileWin32, ATargetOpenElsewhereWithoutSharingIsRefusedAtOnce) {
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  const auto before = tree();
  {
    const Handle other = open_file("output.xlsx", GENERIC_READ | GENERIC_WRITE, 0);
    try {
      ReplacementFile file("output.xlsx");
      ADD_FAILURE() << "made a file for a target in use";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), failure("output.xlsx", kInUse));
    }
  }
  EXPECT_EQ(tree(), before);
}

TEST(ReplacementFileWin32, ATargetOpenElsewhereWithSharingIsReplaced) {
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  ReplacementFile file("output.xlsx");
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  {
    // A reader that lets others write and delete, as viewers do.
    const Handle reader = open_file("output.xlsx", GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  }
  file.commit();
  EXPECT_EQ(file_content("output.xlsx"), "new");
}

/// A program that holds output.xlsx open for reading, sharing `share`.
struct HolderCase {
  const char* name;
  DWORD share;
  /// Whether the swap gets past it on every system (false: on none).
  std::optional<bool> always_replaced;
};

void PrintTo(const HolderCase& holder, std::ostream* out) { *out << holder.name; }

/// A viewer's ways of holding the file: sharing nothing, or reading alone,
/// stands in the way of every swap; one that shares deletion stands in the
/// way only where the system renames by the older rules (Wine among them).
const HolderCase kHolderCases[] = {
    {"SharingNothing", 0, false},
    {"SharingReading", FILE_SHARE_READ, false},
    {"SharingReadingAndDeletion", FILE_SHARE_READ | FILE_SHARE_DELETE, std::nullopt},
    {"SharingEverything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, std::nullopt},
};

/// A target that another program holds open.
class HeldTarget : public ::testing::TestWithParam<HolderCase> {
 protected:
  /// Opens output.xlsx as this case's holder does.
  Handle hold() const { return open_file("output.xlsx", GENERIC_READ, GetParam().share); }

  ScratchDirectory scratch_;
};

INSTANTIATE_TEST_SUITE_P(Holders, HeldTarget, ::testing::ValuesIn(kHolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The check before the run agrees with the swap: it refuses a holder the swap
// would not get past, and lets through one it would.
TEST_P(HeldTarget, IsRefusedBeforeTheRunExactlyWhenTheSwapWouldBe) {
  write_file("output.xlsx", "earlier");
  // What the swap does with the holder: the file made before it came.
  std::string at_swap;
  {
    ReplacementFile file("output.xlsx");
    ASSERT_TRUE(write_all(file.native_file(), "new"));
    const Handle holder = hold();
    at_swap = outcome_of([&] {
      file.commit();
      return std::string("saved");
    });
  }
  const std::string in_use = failure("output.xlsx", kInUse);
  ASSERT_TRUE(at_swap == "saved" || at_swap == "exception: " + in_use) << at_swap;
  if (GetParam().always_replaced) {
    EXPECT_EQ(at_swap == "saved", *GetParam().always_replaced) << at_swap;
  }
  std::cout << GetParam().name << ": " << at_swap << " at the swap\n";

  // The same holder there before the run.
  write_file("output.xlsx", "earlier");
  const Handle holder = hold();
  const std::string before_run = outcome_of([] {
    std::unique_ptr<ReplacementFile> file;
    try {
      file = std::make_unique<ReplacementFile>("output.xlsx");
    } catch (const std::runtime_error& refusal) {
      return std::string("refused before the run: ") + refusal.what();
    }
    if (!write_all(file->native_file(), "new")) return std::string("cannot write");
    file->commit();
    return std::string("saved");
  });
  EXPECT_EQ(before_run, at_swap == "saved" ? "saved" : "refused before the run: " + in_use);
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
}

/// What another program does to output.xlsx while the new content is
/// written, so that the commit must refuse to replace it.
struct RefusedAtCommitCase {
  const char* name;
  Handle (*change)();  ///< returns what it holds open, if anything
  const char* reason;
};

void PrintTo(const RefusedAtCommitCase& refused, std::ostream* out) { *out << refused.name; }

const RefusedAtCommitCase kRefusedAtCommitCases[] = {
    {"HeldWithoutSharing",
     [] { return open_file("output.xlsx", GENERIC_READ | GENERIC_WRITE, 0); }, kInUse},
    {"HeldForReadingOnly", [] { return open_file("output.xlsx", GENERIC_READ, FILE_SHARE_READ); },
     kInUse},
    {"MadeReadOnly",
     [] {
       EXPECT_TRUE(::SetFileAttributesW(L"output.xlsx", FILE_ATTRIBUTE_READONLY));
       return Handle();
     },
     "the file is read-only"},
};

/// A replacement whose target another program changes before the commit.
class RefusedAtCommit : public ::testing::TestWithParam<RefusedAtCommitCase> {
 protected:
  // Lets the scratch directory go.
  void TearDown() override { ::SetFileAttributesW(L"output.xlsx", FILE_ATTRIBUTE_NORMAL); }

  ScratchDirectory scratch_;
};

INSTANTIATE_TEST_SUITE_P(Changes, RefusedAtCommit, ::testing::ValuesIn(kRefusedAtCommitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RefusedAtCommit, SaysWhyAndLeavesTheEarlierFileAndNothingElse) {
  write_file("output.xlsx", "earlier");
  ReplacementFile file("output.xlsx");
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  {
    const Handle held = GetParam().change();
    EXPECT_EQ(outcome_of([&] {
                file.commit();
                return std::string("committed");
              }),
              "exception: " + failure("output.xlsx", GetParam().reason));
  }
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "earlier");
  EXPECT_EQ(file.native_file(), -1);
}

TEST(ReplacementFileWin32, AReadOnlyTargetIsRefusedAndLeftAlone) {
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  ASSERT_TRUE(::SetFileAttributesW(L"output.xlsx", FILE_ATTRIBUTE_READONLY));
  const auto before = tree();
  EXPECT_EQ(outcome_of([] {
              ReplacementFile file("output.xlsx");
              return std::string("made a file");
            }),
            "exception: " + failure("output.xlsx", "the file is read-only"));
  EXPECT_EQ(tree(), before);
  EXPECT_EQ(attributes_of("output.xlsx") & FILE_ATTRIBUTE_READONLY,
            DWORD{FILE_ATTRIBUTE_READONLY});
  ::SetFileAttributesW(L"output.xlsx", FILE_ATTRIBUTE_NORMAL);  // lets the scratch go
}

// One reason, in the program's words: the system's "Access denied." beside it
// would read as a second one.
TEST(ReplacementFileWin32, AFolderOfTheTargetsNameIsRefusedInOnePlainSentence) {
  ScratchDirectory scratch;
  std::filesystem::create_directory("output.xlsx");
  EXPECT_EQ(outcome_of([] {
              ReplacementFile file("output.xlsx");
              return std::string("made a file");
            }),
            "exception: Cannot save \"output.xlsx\": it is a folder, not a file");
}

TEST(ReplacementFileWin32, JapaneseNamesAndSpacesAreSavedAndNamedInUtf8) {
  ScratchDirectory scratch;
  const std::filesystem::path folder(L"結果 フォルダ");
  const std::filesystem::path target = folder / L"出力 ファイル.xlsx";
  std::filesystem::create_directory(folder);
  write_file(target, "earlier");

  ReplacementFile file(target);
  ASSERT_TRUE(write_all(file.native_file(), "新しい内容"));
  file.commit();
  EXPECT_EQ(file_content(target), "新しい内容");
  EXPECT_EQ(scratch.entries(folder).size(), 1u);

  ASSERT_TRUE(::SetFileAttributesW(target.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(outcome_of([&] {
              ReplacementFile refused(target);
              return std::string("made a file");
            }),
            "exception: Cannot save \"結果 フォルダ\\出力 ファイル.xlsx\": the file is read-only");
  ::SetFileAttributesW(target.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

/// The folder a child process of KilledBeforeCommit holds its replacement in.
constexpr const char* kHoldFolderVariable = "HARVOLIN_TEST_HOLD_FOLDER";

// Run by the test "replacement_file_follows_link", whose set-up makes
// output.xlsx a symbolic link to real.xlsx in the folder it names (Wine shows
// a link made on the build machine as the file it leads to), and whose check
// then finds the link kept and real.xlsx replaced.
TEST(ReplacementFileWin32Linked, SavesThroughALinkToTheFileItLeadsTo) {
  const char* target = std::getenv("HARVOLIN_LINKED_OUTPUT");
  if (target == nullptr) GTEST_SKIP() << "run only by replacement_file_follows_link";
  const std::filesystem::path linked = std::filesystem::u8path(target);
  ASSERT_EQ(file_content(linked), "earlier");
  ReplacementFile file(linked);
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();
  EXPECT_EQ(file_content(linked), "new");
}

// Run as a child process by KilledBeforeCommitLeavesNothing: makes and
// writes a replacement of output.xlsx in the folder it is given, says so,
// and waits to be killed.
TEST(ReplacementFileWin32Child, HoldAReplacementUntilKilled) {
  const char* folder = std::getenv(kHoldFolderVariable);
  if (folder == nullptr) GTEST_SKIP() << "run only as the child of KilledBeforeCommit";
  const std::filesystem::path base = std::filesystem::u8path(folder);
  ReplacementFile file(base / "output.xlsx");
  ASSERT_TRUE(write_all(file.native_file(), std::string(1 << 20, 'n')));
  write_file(base / "ready", "");
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(ReplacementFileWin32, KilledBeforeCommitLeavesNothing) {
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  wchar_t program[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
  std::wstring command = L"\"" + std::wstring(program) +
                         L"\" --gtest_filter=ReplacementFileWin32Child.*";
  ASSERT_TRUE(::SetEnvironmentVariableW(L"HARVOLIN_TEST_HOLD_FOLDER",
                                        scratch.path().wstring().c_str()));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started = ::CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &child);
  ::SetEnvironmentVariableW(L"HARVOLIN_TEST_HOLD_FOLDER", nullptr);
  ASSERT_TRUE(started);
  const Handle process(child.hProcess);
  const Handle thread(child.hThread);

  // Waits until the child has written, or has ended without doing so.
  bool ready = false;
  for (int tenth = 0; tenth < 600 && !ready; ++tenth) {
    ready = std::filesystem::exists("ready");
    if (!ready && ::WaitForSingleObject(process.get(), 100) == WAIT_OBJECT_0) break;
  }
  ASSERT_TRUE(ready) << "the child never held a replacement";
  EXPECT_EQ(scratch.entries().size(), 3u);  // output.xlsx, ready, the replacement
  ASSERT_TRUE(::TerminateProcess(process.get(), 9));
  ASSERT_EQ(::WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);

  std::filesystem::remove("ready");
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "earlier");
}

TEST(PositionedWriteWin32, WritesAtOffsetsAndReportsTheSystemsReason) {
  ScratchDirectory scratch;
  {
    const Handle file = open_file("data", GENERIC_WRITE, 0, CREATE_NEW);
    const NativeFile native = reinterpret_cast<NativeFile>(file.get());
    positioned_write(native, 10, "tail");
    positioned_write(native, 0, "head");
    positioned_write(native, 2, "AD");
  }
  EXPECT_EQ(file_content("data"), std::string("heAD") + std::string(6, '\0') + "tail");

  const Handle read_only = open_file("data", GENERIC_READ, FILE_SHARE_READ);
  try {
    positioned_write(reinterpret_cast<NativeFile>(read_only.get()), 0, "bytes");
    FAIL() << "wrote through a handle open for reading";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), system_message(ERROR_ACCESS_DENIED));
  }
}

}  // namespace
}  // namespace harvolin::test
