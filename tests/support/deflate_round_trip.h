#ifndef HARVOLIN_TESTS_SUPPORT_DEFLATE_ROUND_TRIP_H_
#define HARVOLIN_TESTS_SUPPORT_DEFLATE_ROUND_TRIP_H_

#include <zlib.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "deflate/deflate_encoder.h"

// What the encoder's tests check its streams with: its output collected, and
// read back by zlib's inflate, the reader every program that opens the file
// trusts.
namespace harvolin::test {

/// Collects a stream's compressed bytes.
class CollectingSink final : public DeflateSink {
 public:
  void take(std::string_view compressed) override { bytes.append(compressed); }
  std::string bytes;
};

/// The raw deflate stream at the start of `deflated`, inflated by zlib,
/// which must find it whole; sets `left` to how many bytes follow it.
inline std::string inflate_stream(std::string_view deflated, std::size_t& left) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2");
  std::string inflated;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  stream.avail_in = static_cast<uInt>(deflated.size());
  int result = Z_OK;
  while (result == Z_OK) {
    char out[65536];
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = sizeof out;
    result = inflate(&stream, Z_NO_FLUSH);
    inflated.append(out, sizeof out - stream.avail_out);
    if (result == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  left = stream.avail_in;
  inflateEnd(&stream);
  if (result != Z_STREAM_END) {
    throw std::runtime_error("zlib does not read the stream: " + std::to_string(result));
  }
  return inflated;
}

/// `deflated` inflated by zlib, which must find exactly one whole raw
/// deflate stream in it, with nothing after it.
inline std::string inflate_all(const std::string& deflated) {
  std::size_t left = 0;
  std::string inflated = inflate_stream(deflated, left);
  if (left != 0) throw std::runtime_error(std::to_string(left) + " bytes after the stream's end");
  return inflated;
}

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_SUPPORT_DEFLATE_ROUND_TRIP_H_
