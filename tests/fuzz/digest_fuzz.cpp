// Fuzz target: a message cut into updates at arbitrary points must give the
// digest of one update over all of it, for both engines and for the fused
// update of both, on every kernel this processor runs; and each kernel's
// SHA-1 must give the portable one's digest.
//
// Input: one byte n (taken mod 8), then n 16-bit little-endian update
// lengths, then the message. Updates take those lengths (cut at the end of the
// message), then one more takes the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "digest/internal.h"
#include "digest/md5.h"
#include "digest/md5_sha1.h"

namespace {

struct Message {
  const uint8_t* data;
  size_t size;
  uint32_t lengths[7];
  int count;
};

bool ParseInput(const uint8_t* input, size_t size, Message* message) {
  if (size < 1) return false;
  message->count = input[0] % 8;
  const size_t header = 1 + 2 * static_cast<size_t>(message->count);
  if (size < header) return false;
  for (int i = 0; i < message->count; ++i) {
    message->lengths[i] = static_cast<uint32_t>(input[1 + 2 * i] | input[2 + 2 * i] << 8);
  }
  message->data = input + header;
  message->size = size - header;
  return true;
}

template <class Context, void (*Init)(Context*), void (*Update)(Context*, const void*, uint32_t),
          void (*Final)(uint8_t*, Context*), size_t kDigestSize>
void CheckSplitsAgree(const Message& message, uint8_t one_shot[kDigestSize],
                      uint8_t split[kDigestSize]) {
  Context context;
  Init(&context);
  Update(&context, message.data, static_cast<uint32_t>(message.size));
  Final(one_shot, &context);

  Init(&context);
  size_t offset = 0;
  for (int i = 0; i < message.count; ++i) {
    const size_t length =
        message.lengths[i] < message.size - offset ? message.lengths[i] : message.size - offset;
    Update(&context, message.data + offset, static_cast<uint32_t>(length));
    offset += length;
  }
  Update(&context, message.data + offset, static_cast<uint32_t>(message.size - offset));
  Final(split, &context);
  if (std::memcmp(one_shot, split, kDigestSize) != 0) std::abort();
}

// Both digests through the fused update, cut as the message says.
void FusedDigests(const Message& message, uint8_t md5_digest[16], uint8_t sha1_digest[20]) {
  Md5Context md5;
  Sha1Context sha1;
  Md5Init(&md5);
  Sha1Init(&sha1);
  size_t offset = 0;
  for (int i = 0; i < message.count; ++i) {
    const size_t length =
        message.lengths[i] < message.size - offset ? message.lengths[i] : message.size - offset;
    Md5Sha1Update(&md5, &sha1, message.data + offset, static_cast<uint32_t>(length));
    offset += length;
  }
  Md5Sha1Update(&md5, &sha1, message.data + offset, static_cast<uint32_t>(message.size - offset));
  Md5Final(md5_digest, &md5);
  Sha1Final(sha1_digest, &sha1);
}

void CheckFused(const Message& message, const uint8_t md5_expected[16],
                const uint8_t sha1_expected[20]) {
  uint8_t md5_digest[16], sha1_digest[20];
  FusedDigests(message, md5_digest, sha1_digest);
  if (std::memcmp(md5_digest, md5_expected, 16) != 0) std::abort();
  if (std::memcmp(sha1_digest, sha1_expected, 20) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  Message message;
  if (!ParseInput(input, size, &message)) return 0;

  uint8_t md5_one[16], md5_split[16];
  CheckSplitsAgree<Md5Context, Md5Init, Md5Update, Md5Final, 16>(message, md5_one, md5_split);

  DigestSelectKernel("portable");
  uint8_t portable_one[20], portable_split[20];
  CheckSplitsAgree<Sha1Context, Sha1Init, Sha1Update, Sha1Final, 20>(message, portable_one,
                                                                     portable_split);
  CheckFused(message, md5_one, portable_one);
  // Every other kernel this processor runs against the portable one.
  for (int k = 0; k < DigestKernelCount(); ++k) {
    const DigestKernel& kernel = DigestKernelAt(k);
    if (std::strcmp(kernel.name, "portable") == 0 || !DigestSelectKernel(kernel.name)) continue;
    CheckFused(message, md5_one, portable_one);
    uint8_t kernel_one[20], kernel_split[20];
    CheckSplitsAgree<Sha1Context, Sha1Init, Sha1Update, Sha1Final, 20>(message, kernel_one,
                                                                       kernel_split);
    if (std::memcmp(kernel_one, portable_one, sizeof portable_one) != 0) std::abort();
  }
  return 0;
}
