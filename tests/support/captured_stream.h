#ifndef HARVOLIN_TESTS_SUPPORT_CAPTURED_STREAM_H_
#define HARVOLIN_TESTS_SUPPORT_CAPTURED_STREAM_H_

#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace harvolin::test {

/// Sends what is written to `stream` (std::cout, std::cerr) into a string
/// while it lives, then gives the stream back its own buffer.
class CapturedStream {
 public:
  explicit CapturedStream(std::ostream& stream)
      : stream_(stream), original_(stream.rdbuf(captured_.rdbuf())) {}
  ~CapturedStream() { stream_.rdbuf(original_); }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  /// Everything written so far.
  std::string text() const { return captured_.str(); }

 private:
  std::ostream& stream_;
  std::ostringstream captured_;
  std::streambuf* original_;
};

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_SUPPORT_CAPTURED_STREAM_H_
