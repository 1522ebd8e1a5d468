#include "saving/replacement_file.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "saving/replacement_file_linux.h"
#include "saving/replacement_file_linux_test_support.h"
#include "saving/replacement_file_test_support.h"
#include "saving/save_failure.h"
#include "support/scratch_directory.h"

// Who may reach a file saved on Linux: a replaced file keeps its access list
// and user attributes (also where they change during the run), a folder's
// default access list gives what the system gives, and among other users'
// files (a sticky folder, an owner or group the saving user cannot keep,
// links another user planted) no one gets more access than before.
namespace harvolin::test {
namespace {

using Route = ReplacementFile::Route;

/// Frees an access list of libacl.
struct AccessListFree {
  void operator()(void* list) const { ::acl_free(list); }
};
using AccessList = std::unique_ptr<struct __acl_ext, AccessListFree>;

/// The access list of the file at `path` as text with numeric ids
/// ("user::rw-,user:65534:rw-,..."), or "error: <reason>".
std::string access_list_of(const std::filesystem::path& path) {
  const AccessList list(::acl_get_file(path.c_str(), ACL_TYPE_ACCESS));
  if (!list) return std::string("error: ") + std::strerror(errno);
  char* text = ::acl_to_any_text(list.get(), nullptr, ',', TEXT_NUMERIC_IDS);
  std::string result = text != nullptr ? text : "error: no text";
  ::acl_free(text);
  return result;
}

/// Gives the file or directory at `path` the access list `text` of `type`;
/// 0 or the errno of the failure.
int set_access_list(const std::filesystem::path& path, const char* text,
                    acl_type_t type = ACL_TYPE_ACCESS) {
  const AccessList list(::acl_from_text(text));
  if (!list) return errno;
  return ::acl_set_file(path.c_str(), type, list.get()) == 0 ? 0 : errno;
}

/// A named user's entry beside the owner's, and a group entry the mask narrows.
constexpr char kNamedUserAccess[] = "u::rw-,u:65534:rw-,g::rw-,m::r--,o::---";

TEST_P(ReplacingRoute, TheReplacedFileKeepsItsAccessList) {
  write_file("output.xlsx", "earlier");
  if (const int error = set_access_list("output.xlsx", kNamedUserAccess); error != 0) {
    GTEST_SKIP() << "this filesystem keeps no access lists: " << std::strerror(error);
  }
  const std::string earlier = access_list_of("output.xlsx");
  ASSERT_NE(earlier.find("user:65534:rw-"), std::string::npos) << earlier;
  ASSERT_NE(earlier.find("mask::r--"), std::string::npos) << earlier;

  RoutedReplacementFile file("output.xlsx", options_of(GetParam()));
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();
  EXPECT_EQ(access_list_of("output.xlsx"), earlier);
  EXPECT_EQ(mode_of("output.xlsx"), 0640u);  // the group bits show the mask
  EXPECT_EQ(file_content("output.xlsx"), "new");
}

TEST_P(ReplacingRoute, AFolderDefaultGivesNoOneAccessToAReplacedPlainFile) {
  std::filesystem::create_directory("shared");
  if (const int error = set_access_list("shared", "u::rwx,u:65534:rw-,g::r-x,m::rwx,o::r-x",
                                        ACL_TYPE_DEFAULT);
      error != 0) {
    GTEST_SKIP() << "this filesystem keeps no access lists: " << std::strerror(error);
  }
  write_file("shared/output.xlsx", "earlier");
  ASSERT_EQ(set_access_list("shared/output.xlsx", "u::rw-,g::r--,o::---"), 0);
  const std::string earlier = access_list_of("shared/output.xlsx");

  RoutedReplacementFile file("shared/output.xlsx", options_of(GetParam()));
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();
  EXPECT_EQ(access_list_of("shared/output.xlsx"), earlier);
  EXPECT_EQ(mode_of("shared/output.xlsx"), 0640u);
}

TEST_P(ReplacingRoute, ANewFileInAFolderWithADefaultAccessListGetsWhatTheSystemGives) {
  const ScopedUmask mask(077);  // a default access list takes its place
  std::filesystem::create_directory("shared");
  if (const int error = set_access_list("shared", "u::rwx,u:65534:rwx,g::r-x,m::rwx,o::r-x",
                                        ACL_TYPE_DEFAULT);
      error != 0) {
    GTEST_SKIP() << "this filesystem keeps no access lists: " << std::strerror(error);
  }
  write_file("shared/made by the system", "reference");
  const std::string system_list = access_list_of("shared/made by the system");
  ASSERT_NE(system_list.find("user:65534:rwx"), std::string::npos) << system_list;

  RoutedReplacementFile file("shared/new.xlsx", options_of(GetParam()));
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  EXPECT_EQ(mode_during_the_run(file, "shared", "new.xlsx"), 0600u)
      << "the named user may use the file before it is complete";
  file.commit();
  EXPECT_EQ(access_list_of("shared/new.xlsx"), system_list);
  EXPECT_EQ(mode_of("shared/new.xlsx"), mode_of("shared/made by the system"));
  EXPECT_EQ(file_content("shared/new.xlsx"), "new");
}

TEST_P(ReplacingRoute, TheReplacedFileKeepsItsUserAttributes) {
  write_file("output.xlsx", "earlier");
  const std::string value = "run 7\n";
  if (::setxattr("output.xlsx", "user.harvolin.note", value.data(), value.size(), 0) != 0) {
    GTEST_SKIP() << "this filesystem keeps no user attributes: " << std::strerror(errno);
  }
  ASSERT_EQ(::setxattr("output.xlsx", "user.empty", "", 0, 0), 0);

  RoutedReplacementFile file("output.xlsx", options_of(GetParam()));
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();
  char read_back[64] = {};
  EXPECT_EQ(::getxattr("output.xlsx", "user.harvolin.note", read_back, sizeof read_back),
            static_cast<ssize_t>(value.size()));
  EXPECT_EQ(std::string(read_back), value);
  EXPECT_EQ(::getxattr("output.xlsx", "user.empty", read_back, sizeof read_back), 0);
  EXPECT_EQ(file_content("output.xlsx"), "new");
}

/// The user attributes of the file at `path`, each as "name=value".
std::set<std::string> user_attributes_of(const std::filesystem::path& path) {
  std::vector<char> names(65536);
  const ssize_t size = ::listxattr(path.c_str(), names.data(), names.size());
  std::set<std::string> attributes;
  for (ssize_t start = 0; start < size;) {
    const std::string name(names.data() + start);
    start += static_cast<ssize_t>(name.size()) + 1;
    if (name.rfind("user.", 0) != 0) continue;
    char value[256] = {};
    const ssize_t length = ::getxattr(path.c_str(), name.c_str(), value, sizeof value);
    attributes.insert(name + "=" + std::string(value, length < 0 ? 0 : length));
  }
  return attributes;
}

/// What a saved file takes over, as text: its permission bits, its access
/// list and its user attributes.
std::string access_of(const std::filesystem::path& path) {
  std::ostringstream text;
  text << std::oct << mode_of(path) << ' ' << access_list_of(path);
  for (const std::string& attribute : user_attributes_of(path)) text << ' ' << attribute;
  return text.str();
}

/// A change to the earlier file "output.xlsx" while a run writes the new one.
struct ChangeDuringTheRun {
  const char* name;
  void (*change)();
};

const ChangeDuringTheRun kChangesDuringTheRun[] = {
    {"PermissionsNarrowed", [] { ::chmod("output.xlsx", 0600); }},
    {"AccessListEntryRemoved", [] { set_access_list("output.xlsx", "u::rw-,g::r--,o::---"); }},
    {"AttributeRemoved", [] { ::removexattr("output.xlsx", "user.removed"); }},
    {"FileReplaced",
     [] {
       std::filesystem::remove("output.xlsx");
       write_file("output.xlsx", "another");
       ::chmod("output.xlsx", 0600);
     }},
    {"FileRemoved", [] { std::filesystem::remove("output.xlsx"); }},
};

TEST_P(ReplacingRoute, TakesOverTheAccessTheEarlierFileHasAtTheSwap) {
  for (const auto& [name, change] : kChangesDuringTheRun) {
    SCOPED_TRACE(name);
    write_file("output.xlsx", "earlier");
    if (const int error = set_access_list("output.xlsx", kNamedUserAccess); error != 0) {
      GTEST_SKIP() << "this filesystem keeps no access lists: " << std::strerror(error);
    }
    if (::setxattr("output.xlsx", "user.kept", "1", 1, 0) != 0 ||
        ::setxattr("output.xlsx", "user.removed", "2", 1, 0) != 0) {
      GTEST_SKIP() << "this filesystem keeps no user attributes: " << std::strerror(errno);
    }
    RoutedReplacementFile file("output.xlsx", options_of(GetParam()));
    ASSERT_TRUE(write_all(file.native_file(), "new"));
    change();
    // Where the earlier file is gone, the new one gets what any new file gets.
    const bool earlier_file_left = std::filesystem::exists("output.xlsx");
    if (!earlier_file_left) write_file("made by the system", "");
    const std::string expected = access_of(earlier_file_left ? "output.xlsx" : "made by the system");
    std::filesystem::remove("made by the system");
    file.commit();

    EXPECT_EQ(access_of("output.xlsx"), expected);
    EXPECT_EQ(file_content("output.xlsx"), "new");
    EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
    std::filesystem::remove("output.xlsx");
  }
}

TEST(ReplacementFileTest, AnotherUsersFileInAStickyFolderIsRefusedBeforeTheRun) {
  REQUIRE_ROOT("another user's file is made by root for an unprivileged user");
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  std::filesystem::create_directory("shared");
  ASSERT_EQ(::chmod("shared", 01777), 0);
  write_file("shared/output.xlsx", "earlier");
  ASSERT_EQ(::chmod("shared/output.xlsx", 0666), 0);
  const auto before = tree();

  const std::string outcome = outcome_unprivileged([] {
    ReplacementFile file("shared/output.xlsx");
    return std::string("made a file");
  });
  EXPECT_EQ(outcome,
            "exception: Cannot save \"shared/output.xlsx\": Operation not permitted: the file "
            "belongs to another user, and its folder lets only a file's owner replace it");
  EXPECT_EQ(tree(), before);
}

TEST(ReplacementFileTest, OwnerAndGroupThatCannotBeKeptGetNoMoreAccessThanTheUserHad) {
  REQUIRE_ROOT("the earlier file belongs to root, the save is an unprivileged user's");
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  write_file("plain.xlsx", "earlier");
  ASSERT_EQ(::chmod("plain.xlsx", 0662), 0);  // the saving user may only write
  write_file("listed.xlsx", "earlier");
  if (const int error = set_access_list("listed.xlsx", "u::rw-,u:65534:rw-,g::---,m::rw-,o::---");
      error != 0) {
    GTEST_SKIP() << "this filesystem keeps no access lists: " << std::strerror(error);
  }
  const std::string listed_before = access_list_of("listed.xlsx");

  const std::string plain = outcome_unprivileged([] {
    ReplacementFile file("plain.xlsx");
    write_all(file.native_file(), "new");
    file.commit();
    return std::string("saved");
  });
  const std::string listed = outcome_unprivileged([] {
    ReplacementFile file("listed.xlsx");
    return std::string("made a file");
  });

  EXPECT_EQ(plain, "saved");
  struct stat status {};
  ASSERT_EQ(::stat("plain.xlsx", &status), 0);
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_EQ(status.st_mode & 07777, 0222u);
  EXPECT_EQ(file_content("plain.xlsx"), "new");
  EXPECT_EQ(listed,
            "exception: Cannot save \"listed.xlsx\": its access list cannot be kept: "
            "Operation not permitted");
  EXPECT_EQ(access_list_of("listed.xlsx"), listed_before);
  EXPECT_EQ(file_content("listed.xlsx"), "earlier");
  EXPECT_EQ(scratch.entries(), (std::set<std::string>{"listed.xlsx", "plain.xlsx"}));
}

/// An earlier file whose owner or group the user who saves (uid 65534, in the
/// group 65534 alone) cannot keep.
struct ForeignFileCase {
  const char* name;
  mode_t mode;
  uid_t owner;
  gid_t group;
  mode_t expected;  ///< the saved file's permission bits
};

void PrintTo(const ForeignFileCase& foreign, std::ostream* out) { *out << foreign.name; }

/// The owner and group of another user, which the saving user is not in.
constexpr uid_t kOtherUser = 12345;
constexpr gid_t kOtherGroup = 12345;

const ForeignFileCase kForeignFiles[] = {
    // The earlier group's members, now among others, had nothing.
    {"NeitherOwnerNorGroupKept", 0606, kOtherUser, kOtherGroup, 0600},
    // The earlier owner, who could only read, may be in the group.
    {"GroupKeptOwnerNot", 0466, kOtherUser, kNogroup, 0644},
    // The saving user could only write.
    {"WriteOnlyForTheSavingUser", 0662, 0, 0, 0222},
};

class ForeignFile : public ::testing::TestWithParam<ForeignFileCase> {};

INSTANTIATE_TEST_SUITE_P(Owners, ForeignFile, ::testing::ValuesIn(kForeignFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ForeignFile, NoOneGetsMoreAccessThanTheEarlierFileGaveThem) {
  REQUIRE_ROOT("the earlier file belongs to a third user, the save is uid 65534's");
  const ForeignFileCase& foreign = GetParam();
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  write_file("output.xlsx", "earlier");

  for (const bool allow_anonymous : {true, false}) {
    SCOPED_TRACE(allow_anonymous ? "anonymous" : "named");
    ASSERT_EQ(::chown("output.xlsx", foreign.owner, foreign.group), 0);
    ASSERT_EQ(::chmod("output.xlsx", foreign.mode), 0);
    const std::string outcome = outcome_unprivileged([&] {
      RoutedReplacementFile file("output.xlsx", {.allow_anonymous = allow_anonymous});
      if (!write_all(file.native_file(), "new")) return std::string("not written");
      file.commit();
      return std::string("saved");
    });
    EXPECT_EQ(outcome, "saved");
    struct stat saved {};
    ASSERT_EQ(::stat("output.xlsx", &saved), 0);
    EXPECT_EQ(saved.st_uid, kNobody);
    EXPECT_EQ(saved.st_mode & 07777, foreign.expected) << std::oct << (saved.st_mode & 07777);
  }
}

/// A link another user planted in a sticky world-writable folder.
struct PlantedLinkCase {
  const char* name;
  const char* link_target;  ///< from the folder "shared"
};

void PrintTo(const PlantedLinkCase& planted, std::ostream* out) { *out << planted.name; }

const PlantedLinkCase kPlantedLinks[] = {
    {"ToAnExistingFile", "../real.xlsx"},
    {"ToAMissingFile", "../new.xlsx"},
};

class PlantedLink : public ::testing::TestWithParam<PlantedLinkCase> {};

INSTANTIATE_TEST_SUITE_P(Links, PlantedLink, ::testing::ValuesIn(kPlantedLinks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(PlantedLink, IsNotFollowedWhereTheSystemProtectsLinks) {
  REQUIRE_ROOT("the link is planted by another user, uid 65534");
  std::ifstream setting("/proc/sys/fs/protected_symlinks");
  int protected_symlinks = 0;
  if (!(setting >> protected_symlinks) || protected_symlinks == 0) {
    GTEST_SKIP() << "the system's protection of links (fs.protected_symlinks) is off";
  }
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  std::filesystem::create_directory("shared");
  ASSERT_EQ(::chmod("shared", 01777), 0);
  write_file("real.xlsx", "earlier");
  const std::string link_target = GetParam().link_target;
  ASSERT_EQ(outcome_unprivileged([&] {
              std::filesystem::create_symlink(link_target, "shared/output.xlsx");
              return std::string("planted");
            }),
            "planted");
  const auto before = tree();

  EXPECT_EQ(outcome_of([] {
              ReplacementFile file("shared/output.xlsx");
              return std::string("made a file");
            }),
            "exception: " + save_failure("shared/output.xlsx", std::errc::permission_denied));
  EXPECT_EQ(tree(), before);
}

}  // namespace
}  // namespace harvolin::test
