/*
 * Sends writes through a file kept in memory that logs those reaching write_bytes_at and can be
 * told to throw before logging. The tests swap its refusal between calls, so one object meets
 * refused and accepted attempts in turn. The log and failed() then show whether an exception ended
 * the file or left it usable.
 */
#include "saving/output_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// What every OutputFile does, whatever file is behind it: failures worded by
// the file, and no write once one has failed.
namespace harvolin::test {
namespace {

/// A file in memory whose writes throw what `refusal` throws, if anything.
class MemoryFile final : public OutputFile {
 public:
  // Starts as a callable that does nothing, because calling an empty std::function would throw
  // std::bad_function_call on an ordinary write.
  std::function<void()> refusal = [] {};
  std::vector<std::string> writes;  ///< "<offset>:<bytes>" of each write reached

 private:
  void write_bytes_at(std::uint64_t offset, std::string_view bytes) override {
    // Runs before the push_back, so a refused write leaves no entry in writes.
    refusal();
    writes.push_back(std::to_string(offset) + ":" + std::string(bytes));
  }
  SaveFailure failure_for(SaveProblem problem, std::string_view reason) const override {
    return SaveFailure({problem, "memory file", std::string(reason)},
                       "memory file: " + std::string(reason));
  }
};

TEST(OutputFileTest, AFailureIsWordedByTheFileAndEndsIt) {
  const struct {
    const char* what;
    std::function<void(MemoryFile&)> fail;
    std::string message;
    SaveProblem problem;  ///< what the failure says the problem is
  } cases[] = {
      {"a write the system refuses, telling why",
       [](MemoryFile& file) {
         file.refusal = [] {
           throw SaveRefusal(SaveProblem::kDiskFull, "No space left on device");
         };
         file.write_at(8, "more");
       },
       "memory file: No space left on device", SaveProblem::kDiskFull},
      {"a write the system refuses in its words alone",
       [](MemoryFile& file) {
         file.refusal = [] { throw std::runtime_error("Input/output error"); };
         file.write_at(8, "more");
       },
       "memory file: Input/output error", SaveProblem::kOther},
      {"a limit its writer meets",
       [](MemoryFile& file) { file.fail(SaveProblem::kFileTooLarge, "too big"); },
       "memory file: too big", SaveProblem::kFileTooLarge},
  };
  // Each case needs a fresh file, since a failure is lasting.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFile file;
    file.write_at(0, "first");
    EXPECT_FALSE(file.failed());
    try {
      c.fail(file);
      ADD_FAILURE() << "the failure went by";
    } catch (const SaveFailure& error) {
      EXPECT_EQ(error.what(), c.message);
      EXPECT_EQ(error.parts().problem, c.problem);
    }
    EXPECT_TRUE(file.failed());
    // With the refusal lifted, the std::logic_error expected next can come only from the file's
    // own failed state, and a write let through would show up as "0:after".
    file.refusal = [] {};
    EXPECT_THROW(file.write_at(0, "after"), std::logic_error);
    EXPECT_EQ(file.writes, std::vector<std::string>{"0:first"}) << "a write reached a dead file";
  }
}

// A std::logic_error from write_bytes_at passes through without ending the file, unlike the
// std::runtime_error above. The refused "x" is not logged, so "3:y" is the sole entry.
TEST(OutputFileTest, AWriteRefusedAsMisuseLeavesTheFileAlive) {
  MemoryFile file;
  file.refusal = [] { throw std::logic_error("already committed"); };
  EXPECT_THROW(file.write_at(0, "x"), std::logic_error);
  EXPECT_FALSE(file.failed());
  file.refusal = [] {};
  file.write_at(3, "y");
  EXPECT_EQ(file.writes, std::vector<std::string>{"3:y"});
}

}  // namespace
}  // namespace harvolin::test
