// Fuzz target for RowDeflate, the program's own deflate encoder.
//
// Whatever the bytes, zlib's inflate must read the encoder's output as one
// whole raw deflate stream that gives the bytes back exactly. The input is
// stretched so that the encoder's blocks and window come into play: the
// first byte says how many times the rest is repeated (with a changing byte
// between the repeats, as rows differ from one another), the second how big
// the pieces are that the encoder is handed.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "workbook/row_deflate.h"

namespace {

class CollectingSink final : public harvolin::DeflateSink {
 public:
  void take(std::string_view compressed) override { bytes.append(compressed); }
  std::string bytes;
};

/// `deflated` inflated by zlib; aborts unless it is one whole stream.
std::string inflate_all(const std::string& deflated, std::size_t expected_size) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) std::abort();
  std::string inflated(expected_size + 1, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  stream.avail_in = static_cast<uInt>(deflated.size());
  stream.next_out = reinterpret_cast<Bytef*>(inflated.data());
  stream.avail_out = static_cast<uInt>(inflated.size());
  const int result = inflate(&stream, Z_FINISH);
  inflated.resize(stream.total_out);
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!whole) std::abort();  // not one whole deflate stream
  return inflated;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t repeats = 1 + data[0];
  const std::size_t piece = 1 + std::size_t{data[1]} * data[1] * 8;
  const std::string_view unit(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string input;
  input.reserve(repeats * (unit.size() + 1));
  for (std::size_t i = 0; i < repeats; ++i) {
    input += unit;
    input += static_cast<char>('0' + i % 10);
  }

  static harvolin::RowDeflate encoder;  // reused, as a workbook's is from entry to entry
  CollectingSink sink;
  encoder.start(sink);
  for (std::size_t at = 0; at < input.size(); at += piece) {
    encoder.compress(std::string_view(input).substr(at, piece));
  }
  encoder.finish();
  if (inflate_all(sink.bytes, input.size()) != input) std::abort();  // not the bytes given
  return 0;
}
