/*
 * Compresses data into raw deflate with zlib and hands the result to a sink piece by piece. The
 * zlib state and the 64 KiB output buffer are allocated once and reused, so one object can write
 * several streams in turn. A stream runs from start() through as many compress() calls as needed
 * to finish(), which drops the sink; before start() or after finish(), compress() and finish()
 * throw std::logic_error.
 */
#include "workbook/zlib_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

namespace harvolin {
namespace {

/// The most input handed to deflate at once (its counts are 32-bit).
constexpr std::size_t kMaxDeflateInput = std::size_t{1} << 30;
/// How many compressed bytes collect before they go to the sink.
constexpr std::size_t kOutputSize = 64 * 1024;

}  // namespace

/// zlib's raw deflate stream, reset for each stream.
struct ZlibDeflate::Stream {
  z_stream z{};

  explicit Stream(int level) {
    // Negative window bits make zlib write raw deflate, without the zlib header and checksum.
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::bad_alloc();
    }
  }
  ~Stream() { deflateEnd(&z); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
};

ZlibDeflate::ZlibDeflate(int level) {
  if (level < 0 || level > 9) {
    throw std::invalid_argument("The compression level is 0 to 9, not " + std::to_string(level));
  }
  stream_ = std::make_unique<Stream>(level);
  output_ = std::make_unique<char[]>(kOutputSize);
}

ZlibDeflate::~ZlibDeflate() = default;

void ZlibDeflate::start(DeflateSink& sink) {
  sink_ = &sink;
  deflateReset(&stream_->z);
}

void ZlibDeflate::compress(std::string_view data) {
  if (sink_ == nullptr) throw std::logic_error("Cannot compress: no stream is started");
  z_stream& z = stream_->z;
  while (!data.empty()) {
    // An input of 2.5 GiB goes in as rounds of 1, 1 and 0.5 GiB.
    const std::size_t size = std::min(data.size(), kMaxDeflateInput);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(size);
    deflate_pending_input(Z_NO_FLUSH);
    data.remove_prefix(size);
  }
}

void ZlibDeflate::finish() {
  if (sink_ == nullptr) throw std::logic_error("Cannot finish: no stream is started");
  stream_->z.next_in = nullptr;
  stream_->z.avail_in = 0;
  deflate_pending_input(Z_FINISH);
  sink_ = nullptr;
}

void ZlibDeflate::deflate_pending_input(int flush) {
  z_stream& z = stream_->z;
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(output_.get());
    z.avail_out = static_cast<uInt>(kOutputSize);
    const int result = deflate(&z, flush);
    const std::size_t produced = kOutputSize - z.avail_out;
    if (produced > 0) sink_->take(std::string_view(output_.get(), produced));
    if (result == Z_STREAM_END) return;
    // Z_BUF_ERROR means no progress was possible this round, which is no failure here.
    if (result != Z_OK && result != Z_BUF_ERROR) {
      throw std::runtime_error("Compressing the data failed (zlib error " +
                               std::to_string(result) + ")");
    }
    // A full buffer may hide more waiting output, so only room left over ends the loop.
    if (flush == Z_NO_FLUSH && z.avail_in == 0 && z.avail_out != 0) return;
  }
}

}  // namespace harvolin
