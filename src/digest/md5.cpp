// MD5 engine: RFC 1321, whole blocks compressed where they lie, the 64 steps
// of md5_rounds.h written out by the compiler.
#include "digest/md5.h"

#include <cstring>

#include "digest/internal.h"
#include "digest/md5_rounds.h"
#include "digest/wipe.h"
#include "digest/words.h"

const uint8_t* Md5Body(Md5Context* context, const uint8_t* data, uint32_t size) {
  uint32_t s[4] = {context->state[0], context->state[1], context->state[2], context->state[3]};
  const uint8_t* p = data;
  do {
    md5_rounds::Block(s, p);
    p += 64;
    size -= 64;
  } while (size != 0);
  context->state[0] = s[0];
  context->state[1] = s[1];
  context->state[2] = s[2];
  context->state[3] = s[3];
  return p;
}

void Md5Init(Md5Context* context) {
  context->count_lo = 0;
  context->count_hi = 0;
  context->state[0] = md5_rounds::kInitial[0];
  context->state[1] = md5_rounds::kInitial[1];
  context->state[2] = md5_rounds::kInitial[2];
  context->state[3] = md5_rounds::kInitial[3];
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
