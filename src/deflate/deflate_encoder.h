#ifndef HARVOLIN_DEFLATE_DEFLATE_ENCODER_H_
#define HARVOLIN_DEFLATE_DEFLATE_ENCODER_H_

#include <string_view>

namespace harvolin {

/// Where a deflate encoder puts its output.
class DeflateSink {
 public:
  /// Takes the stream's next compressed bytes; may throw, which ends the
  /// stream for the encoder that called it.
  virtual void take(std::string_view compressed) = 0;

 protected:
  ~DeflateSink() = default;
};

/// Compresses one stream of bytes after another into raw deflate (RFC 1951),
/// as a zip entry holds it: no zlib or gzip wrapper.
///
/// Use: start(), compress() any number of times with the stream's bytes in
/// pieces of any size, finish(); then start() again for the next stream. The
/// compressed bytes reach the sink in order, in pieces of the encoder's
/// choosing, by the time finish() returns. Should the sink throw, the stream
/// is dead until the next start().
class DeflateEncoder {
 public:
  virtual ~DeflateEncoder() = default;

  /// Begins a new stream whose output goes to `sink` (not owned; it must
  /// outlive the stream), forgetting any earlier stream.
  virtual void start(DeflateSink& sink) = 0;
  /// Compresses `data`, the stream's next bytes.
  virtual void compress(std::string_view data) = 0;
  /// Compresses whatever is still held and ends the stream with its final
  /// block.
  virtual void finish() = 0;
};

}  // namespace harvolin

#endif  // HARVOLIN_DEFLATE_DEFLATE_ENCODER_H_
