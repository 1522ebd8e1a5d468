#ifndef HARVOLIN_WORKBOOK_ZLIB_DEFLATE_H_
#define HARVOLIN_WORKBOOK_ZLIB_DEFLATE_H_

#include <memory>
#include <string_view>

#include "deflate/deflate_encoder.h"

namespace harvolin {

/// zlib's deflate as a DeflateEncoder: raw deflate at one of zlib's levels,
/// its output collected in a fixed buffer on the way to the sink.
class ZlibDeflate final : public DeflateEncoder {
 public:
  /// An encoder at `level` (zlib's 0 to 9). Throws std::invalid_argument for
  /// a level out of range, std::bad_alloc when zlib has no memory.
  explicit ZlibDeflate(int level);
  ~ZlibDeflate() override;
  ZlibDeflate(const ZlibDeflate&) = delete;
  ZlibDeflate& operator=(const ZlibDeflate&) = delete;

  void start(DeflateSink& sink) override;
  void compress(std::string_view data) override;
  void finish() override;

 private:
  struct Stream;

  /// Runs deflate with `flush` until it has taken all its input and, for
  /// Z_FINISH, ended the stream, handing each full buffer to the sink.
  void deflate_pending_input(int flush);

  std::unique_ptr<Stream> stream_;
  std::unique_ptr<char[]> output_;
  DeflateSink* sink_ = nullptr;
};

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_ZLIB_DEFLATE_H_
