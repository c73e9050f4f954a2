// The arithmetic behind the kernels that fold the CRC-32 into their block
// loop, stated once and worked out by the compiler: remainders modulo the
// CRC-32/ISO-HDLC polynomial P, the constants that move a 128-bit lane
// forward by a distance, and the bytewise step that turns what the lanes
// hold into the CRC.
//
// Bits are taken as zlib's CRC-32 takes them (reflected): the first bit of
// a byte string is bit 0 of its first byte and is the highest power of x.
// Over n bytes, the raw remainder (register started at 0, nothing inverted)
// is M(x) x^32 mod P; zlib's crc32(c, M) is the raw remainder of M with ~c
// xored into its first four bytes (little-endian), inverted. A run of blocks
// can so be reduced to any shorter string of the same value modulo P, which
// is what the lanes keep: 512 bits, each block's 64 bytes added after the
// lanes so far are moved 512 bits on.
#ifndef SLICESUM_DIGEST_CRC32_FOLD_H
#define SLICESUM_DIGEST_CRC32_FOLD_H

#include <cstdint>

#include "digest/words.h"

namespace crc32_fold {

// P without its x^32 term, reflected: bit j is the coefficient of x^(31 - j).
constexpr uint32_t kPolynomial = 0xEDB88320;

// A remainder times x, reflected: the shift moves every coefficient up one
// power, and x^32, leaving through bit 0, comes back as P's lower terms.
constexpr uint32_t TimesX(uint32_t r) { return (r >> 1) ^ ((r & 1) != 0 ? kPolynomial : 0); }

// x^n mod P, reflected.
constexpr uint32_t XPowerMod(uint32_t n) {
  uint32_t r = 0x80000000;  // x^0
  for (uint32_t i = 0; i < n; ++i) r = TimesX(r);
  return r;
}

// A remainder as the 64-bit operand of a carry-less multiply whose bit j
// stands for x^(63 - j): the 32 reflected bits in the high half.
constexpr uint64_t AsOperand(uint32_t remainder) { return static_cast<uint64_t>(remainder) << 32; }

// The two constants that move a 128-bit lane on by distance bits. The lane
// is H x^64 + L, H in its low 64 bits; a carry-less multiply of two such
// operands, read as a lane, is x times their product. So
//   lane x^distance == x H x^(distance + 63) + x L x^(distance - 1),
// one multiply of each half by its constant (high: for H, low: for L).
struct LaneFold {
  uint64_t for_high_terms;
  uint64_t for_low_terms;
};
constexpr LaneFold FoldBy(uint32_t distance) {
  return {AsOperand(XPowerMod(distance + 63)), AsOperand(XPowerMod(distance - 1))};
}

// Four lanes, one block: each lane moves on by the block, 512 bits.
constexpr LaneFold kFoldBlock = FoldBy(512);
// Lane by lane at the end, each moved on by one lane's width onto the next.
constexpr LaneFold kFoldLane = FoldBy(128);

// The raw remainder's step for each byte value: a byte taken in alone.
struct ByteTable {
  uint32_t entry[256];
};
constexpr ByteTable MakeByteTable() {
  ByteTable table{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t r = b;
    for (int k = 0; k < 8; ++k) r = TimesX(r);
    table.entry[b] = r;
  }
  return table;
}
inline constexpr ByteTable kByteTable = MakeByteTable();

// The CRC-32 (zlib's, as the lanes started from ~crc) of the 16 bytes one
// lane holds once the others have been folded onto it.
inline uint32_t CrcOfLane(const uint8_t lane[16]) {
  uint32_t r = 0;
  for (int i = 0; i < 16; ++i) r = (r >> 8) ^ kByteTable.entry[(r ^ lane[i]) & 0xff];
  return ~r;
}

// The block loops' CRC-32 for the kernels that have none in their loop:
// Take<K>(block), lane K of each block, does nothing.
struct NoCrc32 {
  template <int K>
  SLICESUM_INLINE void Take(const uint8_t* /*block*/) {}
};

}  // namespace crc32_fold

#endif
