#include "saving/replacement_file.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "saving/replacement_file_linux.h"
#include "saving/save_failure.h"
#include "saving/replacement_file_test_support.h"
#include "support/scratch_directory.h"

// What ReplacementFile does on POSIX systems only: its routes, permission
// bits, owners, access lists and attributes, symbolic links, special files,
// read-only and sticky directories, signals, and what crashed saves left.
namespace harvolin::test {
namespace {

using Route = ReplacementFile::Route;

/// The switches that make a file by the route of `route`.
ReplacementFileOptions options_of(const ReplacingRouteCase& route) {
  return {.allow_anonymous = route.route == Route::kAnonymous};
}

/// The user and group outcome_unprivileged runs as when the tests run as root.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

/// The permission bits of the file at `path`.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("Cannot stat " + path.string());
  return status.st_mode & 07777;
}

/// Sets the umask while it lives.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

/// Sets an environment variable while it lives.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* previous = std::getenv(name)) previous_ = previous;
    ::setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

/// An offset no file reaches: the system refuses a write there (EINVAL).
constexpr std::uint64_t kOffsetBeyondEveryFile = std::uint64_t{1} << 63;

TEST_P(ReplacingRoute, AWriteTheSystemRefusesNamesTheTargetAndEndsTheFile) {
  write_file("output.xlsx", "earlier");
  RoutedReplacementFile file("./output.xlsx", options_of(GetParam()));
  file.write_at(0, "new");
  try {
    file.write_at(kOffsetBeyondEveryFile, "x");
    ADD_FAILURE() << "a write beyond every file went by";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), save_failure("./output.xlsx", std::errc::invalid_argument));
  }
  EXPECT_TRUE(file.failed());
  EXPECT_THROW(file.write_at(3, " more"), std::logic_error);
  file.discard();
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "earlier");
}

TEST_P(ReplacingRoute, AFolderRemovedDuringTheRunIsNamedFromTheRootAndSaidToBeGone) {
  std::filesystem::create_directory("sub");
  const std::filesystem::path folder = std::filesystem::current_path() / "sub";
  const std::string target = (folder / "output.xlsx").string();
  RoutedReplacementFile file(target, options_of(GetParam()));
  file.write_at(0, "new");
  std::filesystem::remove_all(folder);  // the named route's file goes with it
  try {
    file.commit();
    ADD_FAILURE() << "the save went by";
  } catch (const SaveFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), "Cannot save \"" + target + "\": its folder \"" +
                                               folder.string() +
                                               "\" was removed while the run went on");
    EXPECT_EQ(failure.parts().problem, SaveProblem::kFolderGone);
  }
  EXPECT_TRUE(scratch_.entries().empty());
}

TEST(ReplacementFileTest, AWriteRefusedInPlaceSaysTheEarlierFileIsNowIncomplete) {
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  std::filesystem::create_directory("locked");
  write_file("locked/output.xlsx", "earlier");
  ASSERT_EQ(::chmod("locked/output.xlsx", 0666), 0);
  ASSERT_EQ(::chmod("locked", 0555), 0);
  const std::string outcome = outcome_unprivileged([] {
    ReplacementFile file("locked/output.xlsx");
    if (file.route() != Route::kInPlace) return std::string("not written in place");
    file.write_at(kOffsetBeyondEveryFile, "x");
    return std::string("written");
  });
  ASSERT_EQ(::chmod("locked", 0755), 0);
  EXPECT_EQ(outcome,
            "exception: " + save_failure("locked/output.xlsx", std::errc::invalid_argument) +
                "; the earlier \"locked/output.xlsx\" was already overwritten in place (its "
                "folder takes no new files) and is now incomplete");
}

TEST_P(ReplacingRoute, TakesItsRouteAndShowsOnlyItsOwnFileDuringTheRun) {
  write_file("output.xlsx", "earlier");
  RoutedReplacementFile file("./output.xlsx", options_of(GetParam()));
  EXPECT_EQ(file.route(), GetParam().route);
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  const std::set<std::string> during_the_run = scratch_.entries();
  file.commit();
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  if (GetParam().route == Route::kAnonymous) {
    EXPECT_EQ(during_the_run, std::set<std::string>{"output.xlsx"});
  } else {
    ASSERT_EQ(during_the_run.size(), 2u);
    const std::string hidden = *during_the_run.begin();  // '.' sorts first
    EXPECT_TRUE(hidden.starts_with(".output.xlsx.")) << hidden;
    EXPECT_TRUE(hidden.ends_with(".harvolin-tmp")) << hidden;
    EXPECT_EQ(hidden.size(), std::string(".output.xlsx.XXXXXX.harvolin-tmp").size()) << hidden;
  }
}

TEST_P(ReplacingRoute, ANewFileGetsTheUsualPermissionsAndAnEarlierOneKeepsItsOwn) {
  const ScopedUmask mask(027);
  {
    RoutedReplacementFile file("new.xlsx", options_of(GetParam()));
    file.commit();
  }
  EXPECT_EQ(mode_of("new.xlsx"), 0640u);

  write_file("earlier.xlsx", "earlier");
  ASSERT_EQ(::chmod("earlier.xlsx", 0604), 0);
  {
    RoutedReplacementFile file("earlier.xlsx", options_of(GetParam()));
    file.commit();
  }
  EXPECT_EQ(mode_of("earlier.xlsx"), 0604u);
}

/// The mode of the file the save of `directory`/`name` is writing, as anyone
/// sees it: the temporary file's by its name where it has one, else
/// (anonymous) the open file's.
mode_t mode_during_the_run(const ReplacementFile& file, const std::filesystem::path& directory,
                           const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename().string().rfind("." + name + ".", 0) == 0) {
      return mode_of(entry.path());
    }
  }
  struct stat open_file {};
  if (::fstat(static_cast<int>(file.native_file()), &open_file) != 0) return 07777;
  return open_file.st_mode & 07777;
}

TEST_P(ReplacingRoute, TheNewFileIsPrivateUntilTheSwapAndThenGetsItsFinalPermissions) {
  const ScopedUmask mask(002);
  write_file("earlier.xlsx", "earlier");
  ASSERT_EQ(::chmod("earlier.xlsx", 0646), 0);
  const struct {
    const char* target;
    mode_t final_mode;
  } kTargets[] = {{"earlier.xlsx", 0646}, {"new.xlsx", 0664}};
  for (const auto& [target, final_mode] : kTargets) {
    SCOPED_TRACE(target);
    RoutedReplacementFile file(target, options_of(GetParam()));
    ASSERT_TRUE(write_all(file.native_file(), "new"));
    EXPECT_EQ(mode_during_the_run(file, ".", target), 0600u);
    file.commit();
    EXPECT_EQ(mode_of(target), final_mode);
    EXPECT_EQ(file_content(target), "new");
  }
  EXPECT_EQ(scratch_.entries(), (std::set<std::string>{"earlier.xlsx", "new.xlsx"}));
}

TEST_P(ReplacingRoute, TheReplacedFileKeepsItsOwnerAndGroup) {
  uid_t owner = ::geteuid();
  gid_t group = kNogroup;
  if (owner == 0) {
    owner = kNobody;
  } else {
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    groups.resize(static_cast<std::size_t>(count < 0 ? 0 : count));
    std::erase(groups, ::getegid());
    if (groups.empty()) GTEST_SKIP() << "the user belongs to no second group";
    group = groups.front();
  }
  write_file("output.xlsx", "earlier");
  ASSERT_EQ(::chown("output.xlsx", owner, group), 0);
  RoutedReplacementFile file("output.xlsx", options_of(GetParam()));
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();

  struct stat status {};
  ASSERT_EQ(::stat("output.xlsx", &status), 0);
  EXPECT_EQ(status.st_uid, owner);
  EXPECT_EQ(status.st_gid, group);
  EXPECT_EQ(file_content("output.xlsx"), "new");
}

TEST_P(ReplacingRoute, ReplacesTheFileALinkChainNamesAndKeepsTheLinks) {
  std::filesystem::create_directory("data");
  std::filesystem::create_directory("links");
  write_file("data/real.xlsx", "earlier");
  ASSERT_EQ(::chmod("data/real.xlsx", 0640), 0);
  std::filesystem::create_symlink("../data/real.xlsx", "links/second");
  std::filesystem::create_symlink("links/second", "output.xlsx");

  RoutedReplacementFile file("output.xlsx", options_of(GetParam()));
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  const std::size_t beside_the_real_file = GetParam().route == Route::kNamed ? 2 : 1;
  EXPECT_EQ(scratch_.entries("data").size(), beside_the_real_file);
  EXPECT_EQ(scratch_.entries("links"), std::set<std::string>{"second"});
  EXPECT_EQ(scratch_.entries(), (std::set<std::string>{"data", "links", "output.xlsx"}));
  file.commit();

  EXPECT_EQ(std::filesystem::read_symlink("output.xlsx"), "links/second");
  EXPECT_EQ(std::filesystem::read_symlink("links/second"), "../data/real.xlsx");
  EXPECT_EQ(scratch_.entries("data"), std::set<std::string>{"real.xlsx"});
  EXPECT_EQ(file_content("data/real.xlsx"), "new");
  EXPECT_EQ(mode_of("data/real.xlsx"), 0640u);
}

TEST_P(ReplacingRoute, ADanglingLinkGetsTheFileItNames) {
  std::filesystem::create_directory("data");
  std::filesystem::create_symlink("data/new.xlsx", "output.xlsx");
  RoutedReplacementFile file("output.xlsx", options_of(GetParam()));
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();
  EXPECT_EQ(std::filesystem::read_symlink("output.xlsx"), "data/new.xlsx");
  EXPECT_EQ(file_content("data/new.xlsx"), "new");
}

TEST_P(ReplacingRoute, DoesNotDependOnTheTemporaryDirectory) {
  const ScopedEnvironment tmpdir("TMPDIR", "/nonexistent");
  write_file("output.xlsx", "earlier");
  RoutedReplacementFile file("output.xlsx", options_of(GetParam()));
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();
  EXPECT_EQ(file_content("output.xlsx"), "new");
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
}

TEST_P(ReplacingRoute, SavesUnderTheLongestFileName) {
  const std::string name = std::string(NAME_MAX - 5, 'n') + ".xlsx";
  write_file(name, "earlier");
  RoutedReplacementFile file(name, options_of(GetParam()));
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();
  EXPECT_EQ(file_content(name), "new");
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{name});
}

TEST_P(ReplacingRoute, AnotherNameOfTheEarlierFileKeepsTheEarlierContent) {
  write_file("output.xlsx", "earlier");
  ASSERT_EQ(::link("output.xlsx", "copy of the results.xlsx"), 0);
  struct stat earlier {};
  ASSERT_EQ(::stat("output.xlsx", &earlier), 0);
  RoutedReplacementFile file("output.xlsx", options_of(GetParam()));
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();

  EXPECT_EQ(file_content("output.xlsx"), "new");
  EXPECT_EQ(file_content("copy of the results.xlsx"), "earlier");
  struct stat replaced {};
  ASSERT_EQ(::stat("output.xlsx", &replaced), 0);
  EXPECT_NE(replaced.st_ino, earlier.st_ino);
  EXPECT_EQ(replaced.st_nlink, 1u);
  EXPECT_EQ(scratch_.entries(), (std::set<std::string>{"copy of the results.xlsx", "output.xlsx"}));
}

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

/// Makes a FIFO at `path`.
void make_fifo(const char* path) {
  if (::mkfifo(path, 0666) != 0) throw std::runtime_error("no FIFO");
}

/// Makes a socket at `path`, as a server that has ended leaves it.
void make_socket(const char* path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  if (!bound || ::chmod(path, 0666) != 0) throw std::runtime_error("no socket");
}

/// Makes the folder "locked", which takes no new file (see LockFolder).
void make_locked_folder() { std::filesystem::create_directory("locked"); }

/// A target where there is no regular file to replace.
struct SpecialFileCase {
  const char* name;
  void (*make)();       ///< sets up the working directory
  const char* target;
  const char* reason;   ///< after 'Cannot save "<target>": ' ("{dir}": the
                        ///< working directory's real path)
  bool locked_folder;   ///< "locked" is made read-only, the save run by a user
                        ///< whom that binds: the in-place route's case
  bool needs_root;      ///< only root makes what the case needs
};

void PrintTo(const SpecialFileCase& special, std::ostream* out) { *out << special.name; }

constexpr char kFifo[] = "it is a FIFO (named pipe), which is not a regular file";
constexpr char kSocket[] = "it is a socket, which is not a regular file";

const SpecialFileCase kSpecialFiles[] = {
    {"FifoInAWritableFolder", [] { make_fifo("output.xlsx"); }, "./output.xlsx", kFifo, false, false},
    {"FifoInAReadOnlyFolder", [] { make_locked_folder(), make_fifo("locked/output.xlsx"); },
     "locked/output.xlsx", kFifo, true, false},
    {"SocketInAWritableFolder", [] { make_socket("output.xlsx"); }, "./output.xlsx", kSocket, false, false},
    {"SocketInAReadOnlyFolder", [] { make_locked_folder(), make_socket("locked/output.xlsx"); },
     "locked/output.xlsx", kSocket, true, false},
    {"LinkToAFifoInAReadOnlyFolder",
     [] {
       make_locked_folder();
       make_fifo("locked/pipe");
       std::filesystem::create_symlink("pipe", "locked/output.xlsx");
     },
     "locked/output.xlsx",
     "it links to \"{dir}/locked/pipe\", a FIFO (named pipe), which is not a regular file", true, false},
    {"LinkToDevNull", [] { std::filesystem::create_symlink("/dev/null", "output.xlsx"); },
     "output.xlsx", "it links to \"/dev/null\", a character device, which is not a regular file",
     false, false},
    {"LinkToADeviceMadeHere",
     [] {
       std::filesystem::create_directory("data");
       if (::mknod("data/zero", S_IFCHR | 0666, ::makedev(1, 5)) != 0) {
         throw std::runtime_error(std::string("no device: ") + std::strerror(errno));
       }
       std::filesystem::create_symlink("data/zero", "output.xlsx");
     },
     "output.xlsx", "it links to \"{dir}/data/zero\", a character device, which is not a regular file",
     false, true},
};

class SpecialFile : public ::testing::TestWithParam<SpecialFileCase> {
 protected:
  ScratchDirectory scratch_;
};

INSTANTIATE_TEST_SUITE_P(Targets, SpecialFile, ::testing::ValuesIn(kSpecialFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(SpecialFile, IsRefusedAtOnceWithoutWaitingAndLeftAlone) {
  const SpecialFileCase& special = GetParam();
  if (special.needs_root && ::geteuid() != 0) GTEST_SKIP() << "only root makes device nodes";
  ASSERT_EQ(::chmod(scratch_.path().c_str(), 0777), 0);
  special.make();
  if (special.locked_folder) {
    ASSERT_EQ(::chmod("locked", 0555), 0);
  }
  const auto before = tree();

  const std::string target = special.target;
  const std::string outcome = outcome_in_child(
      [&] {
        ReplacementFile file(target);
        return std::string("made a file by the route ") +
               std::to_string(static_cast<int>(file.route()));
      },
      {.unprivileged = special.locked_folder, .seconds = 10});
  if (special.locked_folder) {
    ASSERT_EQ(::chmod("locked", 0755), 0);  // to read the tree as any user
  }

  std::string reason = special.reason;
  const std::string directory = std::filesystem::canonical(scratch_.path()).string();
  if (const std::size_t at = reason.find("{dir}"); at != std::string::npos) {
    reason.replace(at, 5, directory);
  }
  EXPECT_EQ(outcome, "exception: Cannot save \"" + target + "\": " + reason);
  if (special.locked_folder) {
    ASSERT_EQ(::chmod("locked", 0555), 0);
  }
  EXPECT_EQ(tree(), before);
}

const UnsavableCase kUnsavableLinks[] = {
    {"LinkToADirectory",
     [] {
       std::filesystem::create_directory("results");
       std::filesystem::create_symlink("results", "output.xlsx");
     },
     "output.xlsx", std::errc::is_a_directory},
    {"LinksInALoop",
     [] {
       std::filesystem::create_symlink("second.xlsx", "output.xlsx");
       std::filesystem::create_symlink("output.xlsx", "second.xlsx");
     },
     "output.xlsx", std::errc::too_many_symbolic_link_levels},
};

INSTANTIATE_TEST_SUITE_P(Links, Unsavable, ::testing::ValuesIn(kUnsavableLinks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplacementFileTest, RootReplacesAReadOnlyTargetAsADirectWriteCould) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may write a read-only file";
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  ASSERT_EQ(::chmod("output.xlsx", 0444), 0);
  ReplacementFile file("./output.xlsx");
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();
  EXPECT_EQ(file_content("output.xlsx"), "new");
  EXPECT_EQ(mode_of("output.xlsx"), 0444u);
}

TEST(ReplacementFileTest, InADirectoryThatTakesNoFileTheTargetIsWrittenInPlace) {
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  std::filesystem::create_directory("locked");
  write_file("locked/output.xlsx", "earlier content, longer than the new one");
  ASSERT_EQ(::chmod("locked/output.xlsx", 0666), 0);
  ASSERT_EQ(::chmod("locked", 0555), 0);
  struct stat earlier {};
  ASSERT_EQ(::stat("locked/output.xlsx", &earlier), 0);

  const std::string saved = outcome_unprivileged([] {
    ReplacementFile file("locked/output.xlsx");
    if (file.route() != Route::kInPlace) return std::string("not written in place");
    if (!write_all(file.native_file(), "new")) return std::string("not written");
    file.commit();
    return std::string("saved");
  });
  const std::string refused = outcome_unprivileged([] {
    ReplacementFile file("locked/other.xlsx");
    return std::string("made a file");
  });
  const std::set<std::string> entries = scratch.entries("locked");
  ASSERT_EQ(::chmod("locked", 0755), 0);

  EXPECT_EQ(saved, "saved");
  EXPECT_EQ(file_content("locked/output.xlsx"), "new");
  struct stat replaced {};
  ASSERT_EQ(::stat("locked/output.xlsx", &replaced), 0);
  EXPECT_EQ(replaced.st_ino, earlier.st_ino);
  EXPECT_EQ(refused, "exception: Cannot save \"locked/other.xlsx\": Permission denied");
  EXPECT_EQ(entries, std::set<std::string>{"output.xlsx"});
}

TEST(ReplacementFileTest, ACommitTheDirectoryRefusesLeavesTheTargetByteForByte) {
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  const std::string outcome = outcome_unprivileged([] {
    std::filesystem::create_directory("sub");
    write_file("sub/output.xlsx", "earlier");
    ReplacementFile file("sub/output.xlsx");
    if (file.route() != Route::kAnonymous) return std::string("no anonymous file");
    write_all(file.native_file(), "new");
    ::chmod("sub", 0555);  // taken back below, whatever commit() does
    const std::string result = outcome_of([&] {
      file.commit();
      return std::string("saved");
    });
    ::chmod("sub", 0755);
    return result;
  });
  if (outcome == "no anonymous file") GTEST_SKIP() << "this filesystem makes no anonymous files";
  EXPECT_EQ(outcome, "exception: Cannot save \"sub/output.xlsx\": Permission denied");
  EXPECT_EQ(scratch.entries("sub"), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("sub/output.xlsx"), "earlier");
}

TEST(ReplacementFileTest, ARenameThatFailsNamesTheFileItCouldNotRemove) {
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  const std::string outcome = outcome_unprivileged([] {
    std::filesystem::create_directory("sub");
    write_file("sub/output.xlsx", "earlier");
    RoutedReplacementFile file("sub/output.xlsx", {.allow_anonymous = false});
    write_all(file.native_file(), "new");
    ::chmod("sub", 0555);  // neither renames nor removes; taken back below
    const std::string result = outcome_of([&] {
      file.commit();
      return std::string("saved");
    });
    ::chmod("sub", 0755);
    return result;
  });

  const std::string denied = system_reason(std::errc::permission_denied);
  const std::string start = "exception: " + save_failure("sub/output.xlsx", std::errc::permission_denied) +
                            "; the unfinished file \"sub/";
  const std::string end = "\" could not be removed (" + denied + "): remove it yourself";
  ASSERT_EQ(outcome.rfind(start, 0), 0u) << outcome;
  ASSERT_GT(outcome.size(), start.size() + end.size()) << outcome;
  ASSERT_EQ(outcome.substr(outcome.size() - end.size()), end) << outcome;
  const std::string leftover =
      outcome.substr(start.size(), outcome.size() - start.size() - end.size());
  EXPECT_EQ(leftover.rfind(".output.xlsx.", 0), 0u) << leftover;
  EXPECT_EQ(scratch.entries("sub"), (std::set<std::string>{"output.xlsx", leftover}));
  EXPECT_EQ(file_content("sub/output.xlsx"), "earlier");
}

/// Gives the file or folder at `path` the inode flag `flag` (chattr +a:
/// FS_APPEND_FL, chattr +i: FS_IMMUTABLE_FL) while it lives.
class FlaggedPath {
 public:
  FlaggedPath(const char* path, int flag) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags_) != 0) {
      error_ = errno;
      return;
    }
    const int flagged = flags_ | flag;
    if (::ioctl(fd_, FS_IOC_SETFLAGS, &flagged) != 0) error_ = errno;
  }
  ~FlaggedPath() {
    if (error_ == 0) ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
    if (fd_ >= 0) ::close(fd_);
  }
  FlaggedPath(const FlaggedPath&) = delete;
  FlaggedPath& operator=(const FlaggedPath&) = delete;

  /// 0, or the errno of the failure to set the flag.
  int error() const { return error_; }

 private:
  int fd_;
  int flags_ = 0;  ///< the folder's flags before
  int error_ = 0;
};

TEST(ReplacementFileTest, AnAppendOnlyFolderIsRefusedBeforeTheRun) {
  ScratchDirectory scratch;
  std::filesystem::create_directory("appending");
  write_file("appending/output.xlsx", "earlier");
  const FlaggedPath append_only("appending", FS_APPEND_FL);
  if (append_only.error() != 0) {
    GTEST_SKIP() << "the folder cannot be made append-only (it takes CAP_LINUX_IMMUTABLE and a "
                    "filesystem with the flag): "
                 << std::strerror(append_only.error());
  }
  const auto before = tree();

  for (const bool allow_anonymous : {true, false}) {
    for (const char* target : {"appending/output.xlsx", "appending/new.xlsx"}) {
      SCOPED_TRACE(std::string(target) + (allow_anonymous ? ", anonymous" : ", named"));
      const std::string outcome = outcome_of([&] {
        RoutedReplacementFile file(target, {.allow_anonymous = allow_anonymous});
        return std::string("made a file");
      });
      EXPECT_EQ(outcome, "exception: Cannot save \"" + std::string(target) +
                             "\": Operation not permitted: its folder is append-only (chattr +a), "
                             "where no file can be replaced; remove the flag (chattr -a) or save "
                             "in another folder");
      EXPECT_EQ(tree(), before);
    }
  }
}

TEST(ReplacementFileTest, AFileMarkedImmutableOrAppendOnlyIsRefusedBeforeTheRunInWords) {
  const struct {
    const char* name;
    int flag;
    SaveProblem problem;
    const char* reason;
  } flags[] = {
      {"append-only", FS_APPEND_FL, SaveProblem::kAppendOnlyFile,
       "the file is marked append-only (chattr +a), so it cannot be replaced; have the flag "
       "removed (chattr -a, as root) or save in another folder"},
      {"immutable", FS_IMMUTABLE_FL, SaveProblem::kImmutableFile,
       "the file is marked immutable (chattr +i), so it can be neither changed nor replaced; "
       "have the flag removed (chattr -i, as root) or save in another folder"},
  };
  for (const auto& f : flags) {
    ScratchDirectory scratch;
    write_file("output.xlsx", "earlier");
    const FlaggedPath flagged("output.xlsx", f.flag);
    if (flagged.error() != 0) {
      GTEST_SKIP() << "the file cannot be marked (it takes CAP_LINUX_IMMUTABLE and a "
                      "filesystem with the flag): "
                   << std::strerror(flagged.error());
    }
    const auto before = tree();
    for (const bool allow_anonymous : {true, false}) {
      SCOPED_TRACE(std::string(f.name) + (allow_anonymous ? ", anonymous" : ", named"));
      try {
        RoutedReplacementFile file("output.xlsx", {.allow_anonymous = allow_anonymous});
        ADD_FAILURE() << "the save went ahead";
      } catch (const SaveFailure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "Cannot save \"output.xlsx\": " + std::string(f.reason));
        EXPECT_EQ(failure.parts().problem, f.problem);
      }
      EXPECT_EQ(tree(), before);
    }
  }
}

/// Skips the current test unless it runs as root, which the case needs to
/// act as two users.
#define REQUIRE_ROOT(why)                                        \
  do {                                                           \
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: " << why; \
  } while (false)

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

/// The content the writer child writes.
constexpr std::string_view kChildContent = "content of a run";

/// A child process that makes a ReplacementFile for "output.xlsx" in the
/// working directory, writes kChildContent to it and waits for an order.
/// Killed and reaped at the end if it still runs.
class WriterChild {
 public:
  /// `ignored_signal`: a signal the child ignores from the start (0: none).
  explicit WriterChild(ReplacementFileOptions options, int ignored_signal = 0) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      throw std::runtime_error("no socket pair");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ends[0]);
      run(options, ignored_signal, ends[1]);
    }
    ::close(ends[1]);
    channel_ = ends[0];
    if (pid_ < 0) throw std::runtime_error("no fork");
  }
  ~WriterChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(channel_);
  }
  WriterChild(const WriterChild&) = delete;
  WriterChild& operator=(const WriterChild&) = delete;

  pid_t pid() const { return pid_; }

  /// The route of the child's file once it has written the content; nullopt
  /// when the child could not make or write the file.
  std::optional<Route> route_once_written() {
    char route = 'x';
    if (::read(channel_, &route, 1) != 1 || route == 'x') return std::nullopt;
    return static_cast<Route>(route - '0');
  }

  /// Tells the child to commit and end (no SIGPIPE here if it is gone).
  void order_commit() { ::send(channel_, "c", 1, MSG_NOSIGNAL); }

  /// Tells the child to end without committing (unless a signal ended it
  /// first: one sent before is handled before the child sees this).
  void order_end() { ::shutdown(channel_, SHUT_WR); }

  /// Waits for the child to end; its wait status.
  int wait() {
    int status = 0;
    ::waitpid(std::exchange(pid_, -1), &status, 0);
    return status;
  }

 private:
  [[noreturn]] static void run(ReplacementFileOptions options, int ignored_signal, int channel) {
    const rlimit no_core_dump{0, 0};  // of the signals that would write one
    ::setrlimit(RLIMIT_CORE, &no_core_dump);
    if (ignored_signal != 0) ::signal(ignored_signal, SIG_IGN);
    try {
      RoutedReplacementFile file("output.xlsx", options);
      if (!write_all(file.native_file(), kChildContent)) throw std::runtime_error("not written");
      const char route = static_cast<char>('0' + static_cast<int>(file.route()));
      write_all(channel, std::string_view(&route, 1));
      char order = 0;
      if (::read(channel, &order, 1) == 1 && order == 'c') {
        file.commit();
        ::_exit(0);
      }
      ::_exit(3);
    } catch (...) {
      write_all(channel, "x");
      ::_exit(4);
    }
  }

  pid_t pid_ = -1;
  int channel_ = -1;  ///< the test's end of a socket pair with the child
};

/// A route and the signal that ends the program while it writes.
struct SignalCase {
  const char* name;
  bool allow_anonymous;
  int signal_number;
};

void PrintTo(const SignalCase& signal, std::ostream* out) { *out << signal.name; }

const SignalCase kSignalCases[] = {
    {"AnonymousSIGKILL", true, SIGKILL}, {"AnonymousSIGTERM", true, SIGTERM},
    {"NamedSIGINT", false, SIGINT},      {"NamedSIGTERM", false, SIGTERM},
    {"NamedSIGHUP", false, SIGHUP},      {"NamedSIGQUIT", false, SIGQUIT},
    {"NamedSIGUSR1", false, SIGUSR1},    {"NamedSIGALRM", false, SIGALRM},
    {"NamedSIGABRT", false, SIGABRT},    {"NamedSIGRTMIN", false, SIGRTMIN},
};

class EndedBySignal : public ::testing::TestWithParam<SignalCase> {};

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal, ::testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(EndedBySignal, LeavesOnlyTheEarlierFile) {
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  WriterChild child({.allow_anonymous = GetParam().allow_anonymous});
  const std::optional<Route> route = child.route_once_written();
  ASSERT_TRUE(route.has_value()) << "the child made no file";
  if (GetParam().allow_anonymous && route != Route::kAnonymous) {
    GTEST_SKIP() << "this filesystem makes no anonymous files";
  }
  const std::size_t visible = route == Route::kNamed ? 2 : 1;
  EXPECT_EQ(scratch.entries().size(), visible);

  ASSERT_EQ(::kill(child.pid(), GetParam().signal_number), 0);
  child.order_end();
  const int status = child.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal_number)
      << "wait status " << status;
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "earlier");
}

TEST(ReplacementFileTest, ASignalTheProgramIgnoresStaysIgnored) {
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  WriterChild child({.allow_anonymous = false}, SIGHUP);
  ASSERT_EQ(child.route_once_written(), Route::kNamed);
  ASSERT_EQ(::kill(child.pid(), SIGHUP), 0);
  child.order_commit();
  const int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  EXPECT_EQ(file_content("output.xlsx"), kChildContent);
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
}

/// A temporary name of "output.xlsx" with the random part `unique`: the name
/// of what a save of it ended by a crash leaves.
std::string leftover_name(std::string_view unique) {
  return ".output.xlsx." + std::string(unique) + ".harvolin-tmp";
}

/// Dates the entry `name` (a link itself, not what it leads to) an hour
/// back, as what a save ended long ago left.
void make_old(const std::string& name) {
  const timespec an_hour_ago{::time(nullptr) - 3600, 0};
  const timespec times[2] = {an_hour_ago, an_hour_ago};
  if (::utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("Cannot date back " + name + ": " + std::strerror(errno));
  }
}

/// Writes the file `name` and dates it back; its name, as a set.
std::set<std::string> old_file(const std::string& name) {
  write_file(name, "left over");
  make_old(name);
  return {name};
}

/// Saves "new" as "output.xlsx" in the working directory.
void save_output(ReplacementFileOptions options = {}) {
  RoutedReplacementFile file("output.xlsx", options);
  if (!write_all(file.native_file(), "new")) throw std::runtime_error("not written");
  file.commit();
}

TEST_P(ReplacingRoute, RemovesWhatASaveOfItsTargetEndedByACrashLeft) {
  write_file("output.xlsx", "earlier");
  {
    WriterChild crashed({.allow_anonymous = false});
    ASSERT_EQ(crashed.route_once_written(), Route::kNamed);
    ASSERT_EQ(::kill(crashed.pid(), SIGKILL), 0);
    crashed.wait();
  }
  std::set<std::string> left = scratch_.entries();
  ASSERT_EQ(left.erase("output.xlsx"), 1u);
  ASSERT_EQ(left.size(), 1u) << "a SIGKILL leaves the named file";
  make_old(*left.begin());

  save_output(options_of(GetParam()));
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "new");
}

TEST(ReplacementFileTest, TheFileOfASaveStillRunningStaysHoweverOld) {
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  WriterChild running({.allow_anonymous = false});
  ASSERT_EQ(running.route_once_written(), Route::kNamed);
  std::set<std::string> held = scratch.entries();
  held.erase("output.xlsx");
  ASSERT_EQ(held.size(), 1u);
  make_old(*held.begin());
  old_file(leftover_name("Gone00"));  // no one's: goes

  save_output();
  std::set<std::string> expected = held;
  expected.insert("output.xlsx");
  EXPECT_EQ(scratch.entries(), expected);

  // The running save still completes.
  running.order_commit();
  const int status = running.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), kChildContent);
}

/// An entry beside a leftover of "output.xlsx" that a save must leave alone.
struct KeptEntryCase {
  const char* name;
  std::set<std::string> (*make)();  ///< makes it; the names that must stay
  bool needs_root;
};

void PrintTo(const KeptEntryCase& kept, std::ostream* out) { *out << kept.name; }

const KeptEntryCase kKeptEntries[] = {
    {"AnotherTargetsLeftover", [] { return old_file(".other.xlsx.Ab12Cd.harvolin-tmp"); }, false},
    {"AnotherTargetOfTheSameStart",
     [] { return old_file(".output.xlsx.bak.Ab12Cd.harvolin-tmp"); }, false},
    {"WithoutTheFixedEnd", [] { return old_file(".output.xlsx.Ab12Cd"); }, false},
    {"AnotherFixedEnd", [] { return old_file(".output.xlsx.Ab12Cd.harvolin-bak"); }, false},
    {"NotHidden", [] { return old_file("output.xlsx.Ab12Cd.harvolin-tmp"); }, false},
    {"ShortRandomPart", [] { return old_file(".output.xlsx.Ab12C.harvolin-tmp"); }, false},
    {"ACharacterNeverDrawn", [] { return old_file(".output.xlsx.Ab-2Cd.harvolin-tmp"); }, false},
    {"OtherLetterCase", [] { return old_file(".OUTPUT.XLSX.Ab12Cd.harvolin-tmp"); }, false},
    {"FreshLeftover",
     [] {
       write_file(leftover_name("Fr35h0"), "a save that has just begun");
       return std::set<std::string>{leftover_name("Fr35h0")};
     },
     false},
    {"LinkOfTheShape",
     [] {
       old_file("linked.xlsx");
       std::filesystem::create_symlink("linked.xlsx", leftover_name("L1nk00"));
       make_old(leftover_name("L1nk00"));
       return std::set<std::string>{"linked.xlsx", leftover_name("L1nk00")};
     },
     false},
    {"DirectoryOfTheShape",
     [] {
       std::filesystem::create_directory(leftover_name("D1r000"));
       make_old(leftover_name("D1r000"));
       return std::set<std::string>{leftover_name("D1r000")};
     },
     false},
    {"FifoOfTheShape",
     [] {
       if (::mkfifo(leftover_name("F1f000").c_str(), 0600) != 0) {
         throw std::runtime_error("no FIFO");
       }
       make_old(leftover_name("F1f000"));
       return std::set<std::string>{leftover_name("F1f000")};
     },
     false},
    {"AnotherUsersLeftover",
     [] {
       const std::set<std::string> names = old_file(leftover_name("Us3r00"));
       if (::lchown(leftover_name("Us3r00").c_str(), kNobody, kNogroup) != 0) {
         throw std::runtime_error("Cannot give the leftover away");
       }
       return names;
     },
     true},
};

class KeptEntry : public ::testing::TestWithParam<KeptEntryCase> {
 protected:
  ScratchDirectory scratch_;
};

INSTANTIATE_TEST_SUITE_P(Entries, KeptEntry, ::testing::ValuesIn(kKeptEntries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(KeptEntry, StaysWhileTheLeftoverBesideItGoes) {
  if (GetParam().needs_root && ::geteuid() != 0) {
    GTEST_SKIP() << "only root gives a file to another user";
  }
  write_file("output.xlsx", "earlier");
  old_file(leftover_name("Gone00"));
  std::set<std::string> expected = GetParam().make();
  expected.insert("output.xlsx");

  save_output();
  EXPECT_EQ(scratch_.entries(), expected);
  EXPECT_EQ(file_content("output.xlsx"), "new");
}

/// A file of the user's, just written, that takes a leftover's place.
constexpr char kUsersFile[] = "users file";
constexpr char kUsersWork[] = "the user's fresh work";

/// Makes the system refuse, in this process from now on, each rename that
/// may not replace its target (RENAME_NOREPLACE) with EINVAL, as NFS and SMB
/// do. Returns false where this process may not filter its system calls.
bool refuse_renames_that_may_not_replace() {
  // The low half of the flags, wherever the system keeps it.
  const std::uint32_t flags_offset = offsetof(seccomp_data, args[4]) +
                                     (std::endian::native == std::endian::big ? 4 : 0);
  sock_filter steps[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flags_offset),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_NOREPLACE, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(steps)), steps};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

/// How the user's file takes the place of a leftover between the save's
/// check of it and its removal, and whether the filesystem can rename
/// without replacing.
struct SwappedInCase {
  const char* name;
  unsigned rename_flags;  ///< of renameat2: 0 renames over the leftover
  bool renames_may_replace_only;
  std::set<std::string> entries_after;
};

void PrintTo(const SwappedInCase& swapped, std::ostream* out) { *out << swapped.name; }

const SwappedInCase kSwappedInCases[] = {
    {"RenamedOver", 0, false, {"output.xlsx", ".output.xlsx.Gone00.harvolin-tmp"}},
    {"Exchanged",
     RENAME_EXCHANGE,
     false,
     {"output.xlsx", ".output.xlsx.Gone00.harvolin-tmp", kUsersFile}},
    {"RenamedOverWhereRenamesReplace", 0, true, {"output.xlsx", ".output.xlsx.Gone00.harvolin-tmp"}},
    {"ExchangedWhereRenamesReplace",
     RENAME_EXCHANGE,
     true,
     {"output.xlsx", ".output.xlsx.Gone00.harvolin-tmp", kUsersFile}},
};

/// What the child of SwappedInLeftover ends with.
enum SwapOutcome : int { kSwappedAndSaved, kNoFilter, kSwapRefused, kSwapsNotOne, kNotSaved };

/// Run in a child: saves "new" as output.xlsx in the working directory,
/// putting the user's file in the place of the leftover Gone00 as `swapped`
/// says once the save has checked it. Ends with a SwapOutcome.
[[noreturn]] void save_swapping_in_the_users_file(const SwappedInCase& swapped) {
  if (swapped.renames_may_replace_only && !refuse_renames_that_may_not_replace()) {
    ::_exit(kNoFilter);
  }
  int swaps = 0;
  bool refused = false;
  const std::string swapped_leftover = leftover_name("Gone00");
  try {
    save_output({.once_leftover_checked = [&](int directory_fd, const char* name) {
      if (name != swapped_leftover) return;
      ++swaps;
      refused |= ::renameat2(directory_fd, kUsersFile, directory_fd, name,
                             swapped.rename_flags) != 0;
    }});
  } catch (...) {
    ::_exit(kNotSaved);
  }
  ::_exit(refused ? kSwapRefused : swaps != 1 ? kSwapsNotOne : kSwappedAndSaved);
}

class SwappedInLeftover : public ::testing::TestWithParam<SwappedInCase> {
 protected:
  ScratchDirectory scratch_;
};

INSTANTIATE_TEST_SUITE_P(Swaps, SwappedInLeftover, ::testing::ValuesIn(kSwappedInCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(SwappedInLeftover, TheUsersFileStaysWithItsContentWhileTheOtherLeftoverGoes) {
  write_file("output.xlsx", "earlier");
  old_file(leftover_name("Gone00"));
  old_file(leftover_name("Gone11"));
  write_file(kUsersFile, kUsersWork);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) save_swapping_in_the_users_file(GetParam());
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  if (WEXITSTATUS(status) == kNoFilter) GTEST_SKIP() << "this process may not filter its calls";
  ASSERT_EQ(WEXITSTATUS(status), kSwappedAndSaved);

  EXPECT_EQ(scratch_.entries(), GetParam().entries_after);
  EXPECT_EQ(file_content(leftover_name("Gone00")), kUsersWork);
  EXPECT_EQ(file_content("output.xlsx"), "new");
}

}  // namespace
}  // namespace harvolin::test
