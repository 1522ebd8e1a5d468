#ifndef HARVOLIN_WORKBOOK_ZIP_CRC32_H_
#define HARVOLIN_WORKBOOK_ZIP_CRC32_H_

#include <cstddef>
#include <cstdint>

namespace harvolin {

/// The CRC-32 a zip entry records (polynomial 0xEDB88320, reflected), as
/// zlib's crc32_z computes it: start from 0 and pass each value back in with
/// the next bytes; any size, any alignment. No bytes (even at a null `data`,
/// where crc32_z would answer 0) leave `crc` as it is. x86-64 processors with a
/// carry-less multiply fold 64 bytes a step with it; elsewhere, and for
/// short inputs and tails, zlib computes it.
std::uint32_t zip_crc32(std::uint32_t crc, const void* data, std::size_t size);

/// Whether zip_crc32 takes the carry-less multiply path on this processor.
bool zip_crc32_uses_clmul();

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_ZIP_CRC32_H_
