// The fused updates: the counters and the pending blocks as each engine
// keeps them, and every whole block of the caller's data through the active
// kernel's MD5 beside SHA-1, with the CRC-32 in the same loop where the
// kernel has it.
#include "digest/md5_sha1.h"

#include <cstring>

#include "digest/internal.h"
#include "digest/kernels.h"

void Md5Sha1Update(Md5Context* md5, Sha1Context* sha1, const void* data, uint32_t length) {
  // Contexts at different points of their blocks cannot share a block loop.
  const uint32_t n = md5->count_lo & 63;
  if (n != ((sha1->count_lo >> 3) & 63)) {
    Md5Update(md5, data, length);
    Sha1Update(sha1, data, length);
    return;
  }

  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  Md5CountBytes(md5, length);
  Sha1CountBytes(sha1, length);

  // Written as a difference so that it cannot wrap for lengths near 2^32.
  uint32_t i = 0;
  uint32_t pending = n;
  if (length > 63 - n) {
    if (n != 0) {
      // Each context completes its own pending block: equal counts need not
      // mean equal bytes. With nothing pending, every block goes through the
      // fused kernel where it lies, and nothing is copied.
      std::memcpy(sha1->buffer + n, bytes, 64 - n);
      std::memcpy(md5->buffer + n, bytes, 64 - n);
      Md5Body(md5, md5->buffer, 64);
      Sha1Transform(sha1->state, sha1->buffer);
      i = 64 - n;
    }
    const uint32_t blocks = (length - i) / 64;
    if (blocks != 0) Md5Sha1Compress(md5->state, sha1->state, bytes + i, blocks);
    i += blocks * 64;
    pending = 0;
  }
  std::memcpy(md5->buffer + pending, bytes + i, length - i);
  std::memcpy(sha1->buffer + pending, bytes + i, length - i);
}

uint32_t Md5Sha1Crc32Update(Md5Context* md5, Sha1Context* sha1, uint32_t* crc, const void* data,
                            uint32_t length) {
  // Only blocks where they lie: a pending block would put bytes of an
  // earlier update between the CRC's bytes.
  const uint32_t blocks = length / 64;
  const bool nothing_pending = (md5->count_lo & 63) == 0 && ((sha1->count_lo >> 3) & 63) == 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (blocks == 0 || !nothing_pending ||
      !Md5Sha1Crc32Compress(md5->state, sha1->state, crc, bytes, blocks)) {
    Md5Sha1Update(md5, sha1, data, length);
    return 0;
  }
  const uint32_t taken = blocks * 64;
  Md5CountBytes(md5, length);
  Sha1CountBytes(sha1, length);
  std::memcpy(md5->buffer, bytes + taken, length - taken);
  std::memcpy(sha1->buffer, bytes + taken, length - taken);
  return taken;
}
