// zip_crc32 on processors without a carry-less multiply path of its own:
// zlib's crc32_z alone.
#include <zlib.h>

#include <limits>

#include "workbook/zip_crc32.h"

namespace harvolin {

// crc32_z takes a z_size_t: it must hold any size_t, so no input is cut.
static_assert(std::numeric_limits<z_size_t>::max() >= std::numeric_limits<std::size_t>::max());

std::uint32_t zip_crc32(std::uint32_t crc, const void* data, std::size_t size) {
  if (size == 0) return crc;
  return static_cast<std::uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), size));
}

bool zip_crc32_uses_clmul() { return false; }

}  // namespace harvolin
