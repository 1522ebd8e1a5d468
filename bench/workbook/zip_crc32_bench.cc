// The zip entries' CRC-32 over 1 MiB of random bytes: zlib's crc32_z (arg 0)
// against zip_crc32 (arg 1), which folds with the carry-less multiply where
// the processor has it.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "workbook/zip_crc32.h"

namespace harvolin {
namespace {

/// 1 MiB of bytes from a seeded engine.
std::vector<std::uint8_t> mebibyte_of_random_bytes() {
  std::mt19937_64 engine(11);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> bytes(std::size_t{1} << 20);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(byte(engine));
  return bytes;
}

void BM_ZipCrc32(benchmark::State& state) {
  const bool zip_crc32_path = state.range(0) == 1;
  const std::vector<std::uint8_t> bytes = mebibyte_of_random_bytes();
  for (auto _ : state) {
    const std::uint32_t crc =
        zip_crc32_path ? zip_crc32(0, bytes.data(), bytes.size())
                       : static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.SetLabel(!zip_crc32_path          ? "zlib crc32_z"
                 : zip_crc32_uses_clmul() ? "zip_crc32, carry-less multiply"
                                          : "zip_crc32, zlib");
}
BENCHMARK(BM_ZipCrc32)->Arg(0)->Arg(1);

}  // namespace
}  // namespace harvolin
