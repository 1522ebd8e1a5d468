// zip_crc32 on x86-64: where the processor has the carry-less multiply
// (PCLMULQDQ) and SSE4.1, the input is folded 64 bytes a step and reduced to
// the CRC with Barrett's method, after Gopal et al., "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ Instruction" (Intel, 2009); what is left
// under 64 bytes, inputs too short for a step, and processors without the
// instruction go to zlib's crc32_z.
//
// The CRC is the remainder of the message times x^32, divided by the
// polynomial P, over GF(2). It reads each byte from its lowest bit, so the
// message's first bit is its highest power of x, and a 128-bit lane loaded
// from 16 bytes holds in its bit j the coefficient of x^(127-j) (counted from
// the lane's end). The factors below are laid out the same way ("reflected"),
// in 33 bits: bit k holds the coefficient of x^(32-k). A carry-less multiply
// of a lane's 64-bit half (bit i: x^(63-i)) by a factor (bit k: x^(32-k))
// gives bit m the coefficient of x^(95-m): 32 powers under the lane's own
// layout. So multiplying a half by x^(s-32) mod P gives, laid out as a lane,
// the half times x^s modulo P: what it adds with one XOR to the lane s powers
// further on (a lane's first half already sits 64 powers above its second).
#include <immintrin.h>
#include <zlib.h>

#include <limits>

#include "workbook/zip_crc32.h"

/// Functions that use the carry-less multiply and SSE4.1: called only once
/// the processor is known to have both.
#define HARVOLIN_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

namespace harvolin {
namespace {

// crc32_z takes a z_size_t: it must hold any size_t, so no input is cut.
static_assert(std::numeric_limits<z_size_t>::max() >= std::numeric_limits<std::size_t>::max());

/// The bytes one step folds: four 128-bit lanes.
constexpr std::size_t kStepSize = 64;
constexpr std::size_t kLaneSize = 16;

/// `value`'s lowest `width` bits in the opposite order.
constexpr std::uint64_t reflected(std::uint64_t value, int width) {
  std::uint64_t result = 0;
  for (int bit = 0; bit < width; ++bit) result |= (value >> bit & 1) << (width - 1 - bit);
  return result;
}

/// P, highest power in the highest bit, with its x^32 term: 0xEDB88320 is
/// the same polynomial reflected and without x^32.
constexpr std::uint64_t kPolynomial = std::uint64_t{1} << 32 | reflected(0xEDB88320, 32);

/// x^exponent mod P, highest power in the highest bit (degree under 32).
constexpr std::uint64_t x_power_mod_p(int exponent) {
  std::uint64_t remainder = 1;
  for (int step = 0; step < exponent; ++step) {
    remainder <<= 1;
    if (remainder >> 32 != 0) remainder ^= kPolynomial;
  }
  return remainder;
}

/// The quotient x^64 / P (degree 32), highest power in the highest bit: long
/// division with a window of 33 bits whose top bit is the dividend's power
/// being cleared.
constexpr std::uint64_t x64_quotient_by_p() {
  std::uint64_t quotient = 0;
  std::uint64_t window = std::uint64_t{1} << 32;  // x^64 over P's x^32
  for (int power = 32; power >= 0; --power) {
    quotient <<= 1;
    if (window >> 32 != 0) {
      quotient |= 1;
      window ^= kPolynomial;
    }
    window <<= 1;
  }
  return quotient;
}

/// A polynomial of degree up to 32 as the multiply reads it: bit k holds x^(32-k).
constexpr std::uint64_t as_factor(std::uint64_t polynomial) { return reflected(polynomial, 33); }

/// The factor that moves a 64-bit half of a lane up by x^shift, modulo P.
constexpr std::uint64_t shift_factor(int shift) { return as_factor(x_power_mod_p(shift - 32)); }

// A step moves each lane 512 bits on, to the lane four further: its first
// half (nearer the message's start, the low 64 bits) by 512 + 64 powers, its
// second half by 512.
constexpr std::uint64_t kStepFirstHalf = shift_factor(512 + 64);  // x^544 mod P
constexpr std::uint64_t kStepSecondHalf = shift_factor(512);      // x^480 mod P
// After the last step, each lane goes into the next, 128 bits on.
constexpr std::uint64_t kLaneFirstHalf = shift_factor(128 + 64);  // x^160 mod P
constexpr std::uint64_t kLaneSecondHalf = shift_factor(128);      // x^96 mod P
// The CRC is the last lane times x^32, modulo P. In the product's layout
// (bit m: x^(95-m)) the lane's second half, shifted down 64 bits, already
// counts times x^32; its first half, 64 powers above that, needs x^96 mod P,
// which is kLaneSecondHalf. Of the 96 bits that leaves, the first 32 then move
// up by 64 onto the other 64: a 32-bit piece times a factor keeps the layout.
constexpr std::uint64_t kTopWordBy64 = as_factor(x_power_mod_p(64));  // x^64 mod P
// Barrett's reduction of the 64 bits left: the quotient by P is the top 32
// bits times x^64 / P, cut to its powers of x^32 and above; the remainder
// is the 64 bits less that quotient times P.
constexpr std::uint64_t kQuotientFactor = as_factor(x64_quotient_by_p());
constexpr std::uint64_t kPolynomialFactor = as_factor(kPolynomial);

// The published values of the method, as a check on the routines above.
static_assert(kStepFirstHalf == 0x1'5444'2bd4 && kStepSecondHalf == 0x1'c6e4'1596);
static_assert(kLaneFirstHalf == 0x1'7519'97d0 && kLaneSecondHalf == 0x0'ccaa'009e);
static_assert(kTopWordBy64 == 0x1'63cd'6124);
static_assert(kQuotientFactor == 0x1'f701'1641 && kPolynomialFactor == 0x1'db71'0641);

/// Two factors in one register: `first` for the low 64 bits, `second` for the high.
HARVOLIN_CLMUL_TARGET __m128i factor_pair(std::uint64_t first, std::uint64_t second) {
  return _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
}

HARVOLIN_CLMUL_TARGET __m128i load_lane(const unsigned char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

/// `lane` moved on by `factors` (a factor_pair) and added to `next`.
HARVOLIN_CLMUL_TARGET __m128i fold_into(__m128i lane, __m128i factors, __m128i next) {
  const __m128i first_half = _mm_clmulepi64_si128(lane, factors, 0x00);
  const __m128i second_half = _mm_clmulepi64_si128(lane, factors, 0x11);
  return _mm_xor_si128(_mm_xor_si128(first_half, second_half), next);
}

/// The four lanes of input folded so far.
struct Lanes {
  __m128i lane[4];
};

/// The first 64 bytes at `bytes`, with the CRC register `state` added to its
/// first 32 bits: the message then carries the state on as the CRC would.
HARVOLIN_CLMUL_TARGET Lanes first_step(std::uint32_t state, const unsigned char* bytes) {
  Lanes lanes;
  for (int i = 0; i < 4; ++i) lanes.lane[i] = load_lane(bytes + i * kLaneSize);
  lanes.lane[0] = _mm_xor_si128(lanes.lane[0], _mm_cvtsi32_si128(static_cast<int>(state)));
  return lanes;
}

/// `lanes` moved on 64 bytes onto the next 64 bytes at `bytes`.
HARVOLIN_CLMUL_TARGET Lanes next_step(const Lanes& lanes, const unsigned char* bytes) {
  const __m128i factors = factor_pair(kStepFirstHalf, kStepSecondHalf);
  Lanes folded;
  for (int i = 0; i < 4; ++i) {
    folded.lane[i] = fold_into(lanes.lane[i], factors, load_lane(bytes + i * kLaneSize));
  }
  return folded;
}

/// The four lanes folded into the last one.
HARVOLIN_CLMUL_TARGET __m128i merged(const Lanes& lanes) {
  const __m128i factors = factor_pair(kLaneFirstHalf, kLaneSecondHalf);
  __m128i lane = lanes.lane[0];
  for (int i = 1; i < 4; ++i) lane = fold_into(lane, factors, lanes.lane[i]);
  return lane;
}

/// The CRC register of the message whose last 128 bits `lane` holds: the
/// lane times x^32, reduced to 64 bits and then by Barrett's method to 32.
HARVOLIN_CLMUL_TARGET std::uint32_t reduced(__m128i lane) {
  const __m128i low_32_bits = _mm_setr_epi32(-1, 0, -1, 0);
  // 96 bits: the first half times x^96 plus the second half times x^32.
  const __m128i by_96 = _mm_cvtsi64_si128(static_cast<long long>(kLaneSecondHalf));
  __m128i value = _mm_xor_si128(_mm_clmulepi64_si128(lane, by_96, 0x00), _mm_srli_si128(lane, 8));
  // 64 bits: the first 32 times x^64 plus the other 64.
  const __m128i by_64 = _mm_cvtsi64_si128(static_cast<long long>(kTopWordBy64));
  value = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(value, low_32_bits), by_64, 0x00),
                        _mm_srli_si128(value, 4));
  // 32 bits: less the quotient's multiple of P, leaving the remainder in bits 32 to 63.
  const __m128i barrett = factor_pair(kPolynomialFactor, kQuotientFactor);
  __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(value, low_32_bits), barrett, 0x10);
  quotient = _mm_and_si128(quotient, low_32_bits);
  value = _mm_xor_si128(value, _mm_clmulepi64_si128(quotient, barrett, 0x00));
  return static_cast<std::uint32_t>(_mm_extract_epi32(value, 1));
}

/// The CRC register `state` (zlib's running value inverted) carried over
/// `steps` (at least one) 64-byte steps at `bytes`.
HARVOLIN_CLMUL_TARGET std::uint32_t clmul_state(std::uint32_t state, const unsigned char* bytes,
                                                std::size_t steps) {
  Lanes lanes = first_step(state, bytes);
  for (std::size_t step = 1; step < steps; ++step) {
    lanes = next_step(lanes, bytes + step * kStepSize);
  }
  return reduced(merged(lanes));
}

std::uint32_t zlib_crc32(std::uint32_t crc, const unsigned char* bytes, std::size_t size) {
  return static_cast<std::uint32_t>(crc32_z(crc, bytes, size));
}

bool processor_has_clmul() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

}  // namespace

bool zip_crc32_uses_clmul() {
  static const bool uses_clmul = processor_has_clmul();
  return uses_clmul;
}

std::uint32_t zip_crc32(std::uint32_t crc, const void* data, std::size_t size) {
  if (size == 0) return crc;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (size < kStepSize || !zip_crc32_uses_clmul()) return zlib_crc32(crc, bytes, size);
  const std::size_t steps = size / kStepSize;
  const std::uint32_t state = clmul_state(~crc, bytes, steps);
  const std::size_t folded = steps * kStepSize;
  return zlib_crc32(~state, bytes + folded, size - folded);
}

}  // namespace harvolin
