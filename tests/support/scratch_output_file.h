#ifndef HARVOLIN_TESTS_SUPPORT_SCRATCH_OUTPUT_FILE_H_
#define HARVOLIN_TESTS_SUPPORT_SCRATCH_OUTPUT_FILE_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "saving/output_file.h"
#include "saving/positioned_write.h"

namespace harvolin::test {

/// A file opened as `flags` say, written as an OutputFile whose failures are
/// the system's reason alone; closed when it goes. POSIX systems only.
class ScratchOutputFile final : public OutputFile {
 public:
  explicit ScratchOutputFile(const std::filesystem::path& path,
                             int flags = O_WRONLY | O_CREAT | O_TRUNC)
      : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {
    if (fd_ < 0) throw std::runtime_error("Cannot open " + path.string());
  }
  ~ScratchOutputFile() override { ::close(fd_); }

  int fd() const { return fd_; }
  /// The file's size now.
  std::uint64_t size() const {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) throw std::runtime_error("Cannot stat the file");
    return static_cast<std::uint64_t>(status.st_size);
  }

 private:
  void write_bytes_at(std::uint64_t offset, std::string_view bytes) override {
    positioned_write(fd_, offset, bytes);
  }
  SaveFailure failure_for(SaveProblem problem, std::string_view reason) const override {
    return SaveFailure({problem, "scratch file", std::string(reason)}, std::string(reason));
  }

  int fd_;
};

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_SUPPORT_SCRATCH_OUTPUT_FILE_H_
