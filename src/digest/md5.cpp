// MD5 engine: RFC 1321, whole blocks compressed where they lie, the 64 steps
// written out one by one.
#include "digest/md5.h"

#include <cstring>

#include "digest/internal.h"
#include "digest/md5_steps.h"
#include "digest/wipe.h"

namespace {

inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

const uint8_t* Md5Body(Md5Context* context, const uint8_t* data, uint32_t size) {
  const uint8_t* p = data;
  uint32_t a = context->state[0];
  uint32_t b = context->state[1];
  uint32_t c = context->state[2];
  uint32_t d = context->state[3];

  do {
    const uint32_t saved_a = a;
    const uint32_t saved_b = b;
    const uint32_t saved_c = c;
    const uint32_t saved_d = d;

    // Round 1.
    MD5_STEP(F, a, b, c, d, p, 0, 7, 0xd76aa478);
    MD5_STEP(F, d, a, b, c, p, 1, 12, 0xe8c7b756);
    MD5_STEP(F, c, d, a, b, p, 2, 17, 0x242070db);
    MD5_STEP(F, b, c, d, a, p, 3, 22, 0xc1bdceee);
    MD5_STEP(F, a, b, c, d, p, 4, 7, 0xf57c0faf);
    MD5_STEP(F, d, a, b, c, p, 5, 12, 0x4787c62a);
    MD5_STEP(F, c, d, a, b, p, 6, 17, 0xa8304613);
    MD5_STEP(F, b, c, d, a, p, 7, 22, 0xfd469501);
    MD5_STEP(F, a, b, c, d, p, 8, 7, 0x698098d8);
    MD5_STEP(F, d, a, b, c, p, 9, 12, 0x8b44f7af);
    MD5_STEP(F, c, d, a, b, p, 10, 17, 0xffff5bb1);
    MD5_STEP(F, b, c, d, a, p, 11, 22, 0x895cd7be);
    MD5_STEP(F, a, b, c, d, p, 12, 7, 0x6b901122);
    MD5_STEP(F, d, a, b, c, p, 13, 12, 0xfd987193);
    MD5_STEP(F, c, d, a, b, p, 14, 17, 0xa679438e);
    MD5_STEP(F, b, c, d, a, p, 15, 22, 0x49b40821);
    // Round 2.
    MD5_STEP(G, a, b, c, d, p, 1, 5, 0xf61e2562);
    MD5_STEP(G, d, a, b, c, p, 6, 9, 0xc040b340);
    MD5_STEP(G, c, d, a, b, p, 11, 14, 0x265e5a51);
    MD5_STEP(G, b, c, d, a, p, 0, 20, 0xe9b6c7aa);
    MD5_STEP(G, a, b, c, d, p, 5, 5, 0xd62f105d);
    MD5_STEP(G, d, a, b, c, p, 10, 9, 0x02441453);
    MD5_STEP(G, c, d, a, b, p, 15, 14, 0xd8a1e681);
    MD5_STEP(G, b, c, d, a, p, 4, 20, 0xe7d3fbc8);
    MD5_STEP(G, a, b, c, d, p, 9, 5, 0x21e1cde6);
    MD5_STEP(G, d, a, b, c, p, 14, 9, 0xc33707d6);
    MD5_STEP(G, c, d, a, b, p, 3, 14, 0xf4d50d87);
    MD5_STEP(G, b, c, d, a, p, 8, 20, 0x455a14ed);
    MD5_STEP(G, a, b, c, d, p, 13, 5, 0xa9e3e905);
    MD5_STEP(G, d, a, b, c, p, 2, 9, 0xfcefa3f8);
    MD5_STEP(G, c, d, a, b, p, 7, 14, 0x676f02d9);
    MD5_STEP(G, b, c, d, a, p, 12, 20, 0x8d2a4c8a);
    // Round 3.
    MD5_STEP(H, a, b, c, d, p, 5, 4, 0xfffa3942);
    MD5_STEP(H, d, a, b, c, p, 8, 11, 0x8771f681);
    MD5_STEP(H, c, d, a, b, p, 11, 16, 0x6d9d6122);
    MD5_STEP(H, b, c, d, a, p, 14, 23, 0xfde5380c);
    MD5_STEP(H, a, b, c, d, p, 1, 4, 0xa4beea44);
    MD5_STEP(H, d, a, b, c, p, 4, 11, 0x4bdecfa9);
    MD5_STEP(H, c, d, a, b, p, 7, 16, 0xf6bb4b60);
    MD5_STEP(H, b, c, d, a, p, 10, 23, 0xbebfbc70);
    MD5_STEP(H, a, b, c, d, p, 13, 4, 0x289b7ec6);
    MD5_STEP(H, d, a, b, c, p, 0, 11, 0xeaa127fa);
    MD5_STEP(H, c, d, a, b, p, 3, 16, 0xd4ef3085);
    MD5_STEP(H, b, c, d, a, p, 6, 23, 0x04881d05);
    MD5_STEP(H, a, b, c, d, p, 9, 4, 0xd9d4d039);
    MD5_STEP(H, d, a, b, c, p, 12, 11, 0xe6db99e5);
    MD5_STEP(H, c, d, a, b, p, 15, 16, 0x1fa27cf8);
    MD5_STEP(H, b, c, d, a, p, 2, 23, 0xc4ac5665);
    // Round 4.
    MD5_STEP(I, a, b, c, d, p, 0, 6, 0xf4292244);
    MD5_STEP(I, d, a, b, c, p, 7, 10, 0x432aff97);
    MD5_STEP(I, c, d, a, b, p, 14, 15, 0xab9423a7);
    MD5_STEP(I, b, c, d, a, p, 5, 21, 0xfc93a039);
    MD5_STEP(I, a, b, c, d, p, 12, 6, 0x655b59c3);
    MD5_STEP(I, d, a, b, c, p, 3, 10, 0x8f0ccc92);
    MD5_STEP(I, c, d, a, b, p, 10, 15, 0xffeff47d);
    MD5_STEP(I, b, c, d, a, p, 1, 21, 0x85845dd1);
    MD5_STEP(I, a, b, c, d, p, 8, 6, 0x6fa87e4f);
    MD5_STEP(I, d, a, b, c, p, 15, 10, 0xfe2ce6e0);
    MD5_STEP(I, c, d, a, b, p, 6, 15, 0xa3014314);
    MD5_STEP(I, b, c, d, a, p, 13, 21, 0x4e0811a1);
    MD5_STEP(I, a, b, c, d, p, 4, 6, 0xf7537e82);
    MD5_STEP(I, d, a, b, c, p, 11, 10, 0xbd3af235);
    MD5_STEP(I, c, d, a, b, p, 2, 15, 0x2ad7d2bb);
    MD5_STEP(I, b, c, d, a, p, 9, 21, 0xeb86d391);

    a += saved_a;
    b += saved_b;
    c += saved_c;
    d += saved_d;
    p += 64;
    size -= 64;
  } while (size != 0);

  context->state[0] = a;
  context->state[1] = b;
  context->state[2] = c;
  context->state[3] = d;
  return p;
}

void Md5Init(Md5Context* context) {
  context->count_lo = 0;
  context->count_hi = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

uint32_t Md5CountBytes(Md5Context* context, uint32_t size) {
  const uint32_t old_count = context->count_lo;
  // The byte count is kept below 2^29 in count_lo so that count_lo * 8 is the
  // low word of the bit length. With old_count below 2^29, the 32-bit sum's
  // low 29 bits and its one possible carry are exact for every 32-bit size.
  context->count_lo = (old_count + size) & 0x1fffffff;
  if (context->count_lo < old_count) context->count_hi++;
  context->count_hi += size >> 29;
  return old_count & 63;
}

void Md5Update(Md5Context* context, const void* data, uint32_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const uint32_t used = Md5CountBytes(context, size);
  if (used != 0) {
    const uint32_t available = 64 - used;
    if (size < available) {
      std::memcpy(context->buffer + used, bytes, size);
      return;
    }
    std::memcpy(context->buffer + used, bytes, available);
    bytes += available;
    size -= available;
    Md5Body(context, context->buffer, 64);
  }
  if (size >= 64) {
    bytes = Md5Body(context, bytes, size & ~static_cast<uint32_t>(63));
    size &= 63;
  }
  std::memcpy(context->buffer, bytes, size);
}

void Md5Final(uint8_t digest[16], Md5Context* context) {
  uint32_t used = context->count_lo & 63;
  context->buffer[used++] = 0x80;

  uint32_t available = 64 - used;
  if (available < 8) {
    std::memset(context->buffer + used, 0, available);
    Md5Body(context, context->buffer, 64);
    used = 0;
    available = 64;
  }
  std::memset(context->buffer + used, 0, available - 8);

  StoreLe32(context->buffer + 56, context->count_lo << 3);
  StoreLe32(context->buffer + 60, context->count_hi);
  Md5Body(context, context->buffer, 64);

  for (int i = 0; i < 4; ++i) StoreLe32(digest + 4 * i, context->state[i]);

  WipeMemory(context, sizeof *context);
}
