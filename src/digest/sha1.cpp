// SHA-1 engine: FIPS 180-1, whole blocks compressed where they lie, the 80
// steps written out one by one over a 16-word circular schedule. Where the
// processor has SHA instructions, Sha1Transform runs those instead.
#include "digest/sha1.h"

#include <cstring>

#include "digest/sha1_compress.h"
#include "digest/wipe.h"

uint32_t sha1_schedule[16];

namespace {

// Big-endian on every processor; compilers turn this into a load and a swap.
inline uint32_t LoadBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

inline void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

inline uint32_t Rotl32(uint32_t v, int s) { return v << s | v >> (32 - s); }

}  // namespace

// Choice in three operations and majority in four; same values as the
// standard's forms. Parity is the plain three-way xor.
#define SHA1_F1(b, c, d) ((((c) ^ (d)) & (b)) ^ (d))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_F3(b, c, d) ((((b) | (c)) & (d)) | ((b) & (c)))

// Schedule word t lives in slot t mod 16, where it replaces word t - 16.
#define SHA1_LOAD(t) (sha1_schedule[(t)])
// clang-format off
#define SHA1_EXPAND(t)                                                         \
  (sha1_schedule[(t) & 15] =                                                   \
       Rotl32(sha1_schedule[((t) - 3) & 15] ^ sha1_schedule[((t) - 8) & 15] ^   \
              sha1_schedule[((t) - 14) & 15] ^ sha1_schedule[(t) & 15], 1))
// clang-format on

#define SHA1_STEP(f, a, b, c, d, e, w, k)                 \
  do {                                                    \
    (e) += Rotl32((a), 5) + f((b), (c), (d)) + (w) + (k); \
    (b) = Rotl32((b), 30);                                \
  } while (0)

void Sha1TransformPortable(uint32_t state[5], const uint8_t block[64]) {
  sha1_schedule[0] = LoadBe32(block + 0);
  sha1_schedule[1] = LoadBe32(block + 4);
  sha1_schedule[2] = LoadBe32(block + 8);
  sha1_schedule[3] = LoadBe32(block + 12);
  sha1_schedule[4] = LoadBe32(block + 16);
  sha1_schedule[5] = LoadBe32(block + 20);
  sha1_schedule[6] = LoadBe32(block + 24);
  sha1_schedule[7] = LoadBe32(block + 28);
  sha1_schedule[8] = LoadBe32(block + 32);
  sha1_schedule[9] = LoadBe32(block + 36);
  sha1_schedule[10] = LoadBe32(block + 40);
  sha1_schedule[11] = LoadBe32(block + 44);
  sha1_schedule[12] = LoadBe32(block + 48);
  sha1_schedule[13] = LoadBe32(block + 52);
  sha1_schedule[14] = LoadBe32(block + 56);
  sha1_schedule[15] = LoadBe32(block + 60);

  uint32_t a = state[0];
  uint32_t b = state[1];
  uint32_t c = state[2];
  uint32_t d = state[3];
  uint32_t e = state[4];

  // Steps 0 to 19.
  SHA1_STEP(SHA1_F1, a, b, c, d, e, SHA1_LOAD(0), 0x5a827999);
  SHA1_STEP(SHA1_F1, e, a, b, c, d, SHA1_LOAD(1), 0x5a827999);
  SHA1_STEP(SHA1_F1, d, e, a, b, c, SHA1_LOAD(2), 0x5a827999);
  SHA1_STEP(SHA1_F1, c, d, e, a, b, SHA1_LOAD(3), 0x5a827999);
  SHA1_STEP(SHA1_F1, b, c, d, e, a, SHA1_LOAD(4), 0x5a827999);
  SHA1_STEP(SHA1_F1, a, b, c, d, e, SHA1_LOAD(5), 0x5a827999);
  SHA1_STEP(SHA1_F1, e, a, b, c, d, SHA1_LOAD(6), 0x5a827999);
  SHA1_STEP(SHA1_F1, d, e, a, b, c, SHA1_LOAD(7), 0x5a827999);
  SHA1_STEP(SHA1_F1, c, d, e, a, b, SHA1_LOAD(8), 0x5a827999);
  SHA1_STEP(SHA1_F1, b, c, d, e, a, SHA1_LOAD(9), 0x5a827999);
  SHA1_STEP(SHA1_F1, a, b, c, d, e, SHA1_LOAD(10), 0x5a827999);
  SHA1_STEP(SHA1_F1, e, a, b, c, d, SHA1_LOAD(11), 0x5a827999);
  SHA1_STEP(SHA1_F1, d, e, a, b, c, SHA1_LOAD(12), 0x5a827999);
  SHA1_STEP(SHA1_F1, c, d, e, a, b, SHA1_LOAD(13), 0x5a827999);
  SHA1_STEP(SHA1_F1, b, c, d, e, a, SHA1_LOAD(14), 0x5a827999);
  SHA1_STEP(SHA1_F1, a, b, c, d, e, SHA1_LOAD(15), 0x5a827999);
  SHA1_STEP(SHA1_F1, e, a, b, c, d, SHA1_EXPAND(16), 0x5a827999);
  SHA1_STEP(SHA1_F1, d, e, a, b, c, SHA1_EXPAND(17), 0x5a827999);
  SHA1_STEP(SHA1_F1, c, d, e, a, b, SHA1_EXPAND(18), 0x5a827999);
  SHA1_STEP(SHA1_F1, b, c, d, e, a, SHA1_EXPAND(19), 0x5a827999);
  // Steps 20 to 39.
  SHA1_STEP(SHA1_F2, a, b, c, d, e, SHA1_EXPAND(20), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, e, a, b, c, d, SHA1_EXPAND(21), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, d, e, a, b, c, SHA1_EXPAND(22), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, c, d, e, a, b, SHA1_EXPAND(23), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, b, c, d, e, a, SHA1_EXPAND(24), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, a, b, c, d, e, SHA1_EXPAND(25), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, e, a, b, c, d, SHA1_EXPAND(26), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, d, e, a, b, c, SHA1_EXPAND(27), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, c, d, e, a, b, SHA1_EXPAND(28), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, b, c, d, e, a, SHA1_EXPAND(29), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, a, b, c, d, e, SHA1_EXPAND(30), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, e, a, b, c, d, SHA1_EXPAND(31), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, d, e, a, b, c, SHA1_EXPAND(32), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, c, d, e, a, b, SHA1_EXPAND(33), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, b, c, d, e, a, SHA1_EXPAND(34), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, a, b, c, d, e, SHA1_EXPAND(35), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, e, a, b, c, d, SHA1_EXPAND(36), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, d, e, a, b, c, SHA1_EXPAND(37), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, c, d, e, a, b, SHA1_EXPAND(38), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, b, c, d, e, a, SHA1_EXPAND(39), 0x6ed9eba1);
  // Steps 40 to 59.
  SHA1_STEP(SHA1_F3, a, b, c, d, e, SHA1_EXPAND(40), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, e, a, b, c, d, SHA1_EXPAND(41), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, d, e, a, b, c, SHA1_EXPAND(42), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, c, d, e, a, b, SHA1_EXPAND(43), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, b, c, d, e, a, SHA1_EXPAND(44), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, a, b, c, d, e, SHA1_EXPAND(45), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, e, a, b, c, d, SHA1_EXPAND(46), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, d, e, a, b, c, SHA1_EXPAND(47), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, c, d, e, a, b, SHA1_EXPAND(48), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, b, c, d, e, a, SHA1_EXPAND(49), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, a, b, c, d, e, SHA1_EXPAND(50), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, e, a, b, c, d, SHA1_EXPAND(51), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, d, e, a, b, c, SHA1_EXPAND(52), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, c, d, e, a, b, SHA1_EXPAND(53), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, b, c, d, e, a, SHA1_EXPAND(54), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, a, b, c, d, e, SHA1_EXPAND(55), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, e, a, b, c, d, SHA1_EXPAND(56), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, d, e, a, b, c, SHA1_EXPAND(57), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, c, d, e, a, b, SHA1_EXPAND(58), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, b, c, d, e, a, SHA1_EXPAND(59), 0x8f1bbcdc);
  // Steps 60 to 79.
  SHA1_STEP(SHA1_F2, a, b, c, d, e, SHA1_EXPAND(60), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, e, a, b, c, d, SHA1_EXPAND(61), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, d, e, a, b, c, SHA1_EXPAND(62), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, c, d, e, a, b, SHA1_EXPAND(63), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, b, c, d, e, a, SHA1_EXPAND(64), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, a, b, c, d, e, SHA1_EXPAND(65), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, e, a, b, c, d, SHA1_EXPAND(66), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, d, e, a, b, c, SHA1_EXPAND(67), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, c, d, e, a, b, SHA1_EXPAND(68), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, b, c, d, e, a, SHA1_EXPAND(69), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, a, b, c, d, e, SHA1_EXPAND(70), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, e, a, b, c, d, SHA1_EXPAND(71), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, d, e, a, b, c, SHA1_EXPAND(72), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, c, d, e, a, b, SHA1_EXPAND(73), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, b, c, d, e, a, SHA1_EXPAND(74), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, a, b, c, d, e, SHA1_EXPAND(75), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, e, a, b, c, d, SHA1_EXPAND(76), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, d, e, a, b, c, SHA1_EXPAND(77), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, c, d, e, a, b, SHA1_EXPAND(78), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, b, c, d, e, a, SHA1_EXPAND(79), 0xca62c1d6);

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

#undef SHA1_STEP
#undef SHA1_EXPAND
#undef SHA1_LOAD
#undef SHA1_F3
#undef SHA1_F2
#undef SHA1_F1

namespace {

void PortableBlocks(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  for (; blocks != 0; --blocks, data += 64) Sha1TransformPortable(state, data);
}

void FirstBlocks(uint32_t state[5], const uint8_t* data, uint32_t blocks);

// Chosen once, at the first compression, so no block pays for a feature test.
Sha1BlocksFn compress_blocks = FirstBlocks;

void ChooseCompression() {
  const Sha1BlocksFn hardware = Sha1HardwareBlocks();
  compress_blocks = hardware != nullptr ? hardware : PortableBlocks;
}

void FirstBlocks(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  ChooseCompression();
  compress_blocks(state, data, blocks);
}

}  // namespace

#if !defined(SLICESUM_SHA1_X86) && !defined(SLICESUM_SHA1_ARM)
Sha1BlocksFn Sha1HardwareBlocks() { return nullptr; }
#endif

void Sha1Transform(uint32_t state[5], const uint8_t block[64]) { compress_blocks(state, block, 1); }

bool Sha1SelectPath(Sha1Path path) {
  if (path == Sha1Path::kPortable) {
    compress_blocks = PortableBlocks;
    return true;
  }
  const Sha1BlocksFn hardware = Sha1HardwareBlocks();
  if (hardware == nullptr) return false;
  compress_blocks = hardware;
  return true;
}

Sha1Path Sha1ActivePath() {
  if (compress_blocks == FirstBlocks) ChooseCompression();
  return compress_blocks == PortableBlocks ? Sha1Path::kPortable : Sha1Path::kHardware;
}

void Sha1Init(Sha1Context* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  context->state[4] = 0xc3d2e1f0;
  context->count_lo = 0;
  context->count_hi = 0;
}

void Sha1Update(Sha1Context* context, const void* data, uint32_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t n = (context->count_lo >> 3) & 63;

  // Adds length * 8 to the 64-bit bit count, exactly, in 32-bit steps.
  const uint32_t added_bits = length << 3;
  context->count_lo += added_bits;
  if (context->count_lo < added_bits) context->count_hi++;
  context->count_hi += length >> 29;

  // The tests are written as differences so that they cannot wrap for lengths
  // near 2^32 (n + length or i + 63 could).
  uint32_t i = 0;
  if (length > 63 - n) {
    std::memcpy(context->buffer + n, bytes, 64 - n);
    Sha1Transform(context->state, context->buffer);
    i = 64 - n;
    // The whole blocks behind it, in one call: the hardware compression keeps
    // the chaining value in registers from block to block.
    const uint32_t blocks = (length - i) / 64;
    if (blocks != 0) compress_blocks(context->state, bytes + i, blocks);
    i += blocks * 64;
    n = 0;
  }
  std::memcpy(context->buffer + n, bytes + i, length - i);
}

void Sha1Final(uint8_t digest[20], Sha1Context* context) {
  uint8_t length_field[8];
  StoreBe32(length_field, context->count_hi);
  StoreBe32(length_field + 4, context->count_lo);

  static const uint8_t kPadStart = 0x80;
  static const uint8_t kZero = 0;
  Sha1Update(context, &kPadStart, 1);
  while ((context->count_lo & 0x1f8) != 0x1c0) Sha1Update(context, &kZero, 1);
  Sha1Update(context, length_field, 8);

  for (int i = 0; i < 5; ++i) StoreBe32(digest + 4 * i, context->state[i]);

  // Compressing the zeroed buffer into the zeroed state leaves the shared
  // schedule all zero too, so no trace of the message stays behind.
  WipeMemory(context->buffer, sizeof context->buffer);
  WipeMemory(context->state, sizeof context->state);
  context->count_lo = 0;
  context->count_hi = 0;
  WipeMemory(length_field, sizeof length_field);
  Sha1Transform(context->state, context->buffer);
}
