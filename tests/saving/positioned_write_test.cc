/*
 * Drives positioned_write on real descriptors, opened by relative names once the scratch directory
 * exists. One test compares the whole resulting file with a string built separately; the other
 * compares the exception text where the descriptor cannot take the bytes.
 */
#include "saving/positioned_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "support/scratch_directory.h"

namespace harvolin {
namespace {

using test::ScratchDirectory;

/// A file descriptor closed when it goes.
class Descriptor {
 public:
  Descriptor(const char* path, int flags) : fd_(::open(path, flags | O_CLOEXEC, 0644)) {
    // Throwing here means the destructor never runs, so close() is not called with a negative
    // descriptor.
    if (fd_ < 0) throw std::runtime_error(std::string("Cannot open ") + path);
  }
  ~Descriptor() { ::close(fd_); }
  // A copy would close the same descriptor number a second time.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

TEST(PositionedWriteTest, BytesLandAtTheirOffsetsAndTheFilesOwnPositionStays) {
  ScratchDirectory scratch;
  std::mt19937_64 engine(3);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string large(4 * 1024 * 1024, '\0');  // one large write
  for (char& c : large) c = static_cast<char>(byte(engine));

  Descriptor file("out", O_WRONLY | O_CREAT | O_TRUNC);
  // Writing at 10 first leaves a gap; "head" fills bytes 0 to 3, and bytes 4 to 9 must read back
  // as zeros.
  positioned_write(file.fd(), 10, "tail");
  positioned_write(file.fd(), 0, "head");
  positioned_write(file.fd(), 2, "");
  positioned_write(file.fd(), 100, large);
  positioned_write(file.fd(), 2, "AD");  // over bytes written before
  // Seeking by 0 from the current position reports it without moving it.
  EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR), 0);

  // The parts are 4 + 6 + 4 = 14 bytes, and the resize adds 86 zeros up to offset 100, where the
  // large block starts.
  std::string expected = std::string("heAD") + std::string(6, '\0') + "tail";
  expected.resize(100, '\0');
  expected += large;
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of random bytes.
  EXPECT_TRUE(test::file_content("out") == expected);
}

TEST(PositionedWriteTest, RefusedWriteThrowsTheSystemsReason) {
  ScratchDirectory scratch;
  test::write_file("read_only", "kept");
  const struct {
    const char* path;
    int flags;
    const char* reason;
  } cases[] = {
      {"/dev/full", O_WRONLY, "No space left on device"},
      {"read_only", O_RDONLY, "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Descriptor file(c.path, c.flags);
    try {
      positioned_write(file.fd(), 0, "bytes");
      ADD_FAILURE() << "the write went through";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.reason);
    }
  }
  EXPECT_EQ(test::file_content("read_only"), "kept");
}

}  // namespace
}  // namespace harvolin
