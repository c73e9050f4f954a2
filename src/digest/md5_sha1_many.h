// MD5 and SHA-1 of many independent messages at once: each message in a
// lane of its own, the lanes stepping together through vector registers.
// One message's chain of dependent steps is MD5's bound; many messages have
// many chains, and the lanes run them side by side.
#ifndef SLICESUM_DIGEST_MD5_SHA1_MANY_H
#define SLICESUM_DIGEST_MD5_SHA1_MANY_H

#include <cstdint>

// One whole message: its bytes, at any address, and their number.
struct Md5Sha1Message {
  const uint8_t* data;
  uint32_t length;
};

// Its two digests, as the standards lay them out, and the CRC-32 of its
// first bytes, where the lane kernel has it in its loop: crc32 is zlib's
// CRC-32 of the first crc32_length bytes (both 0 where it took none), which
// the caller's CRC engine continues over the rest.
struct Md5Sha1Digests {
  uint8_t md5[16];
  uint8_t sha1[20];
  uint32_t crc32;
  uint32_t crc32_length;
};

// The most messages one call of Md5Sha1HashMany takes.
constexpr int kMd5Sha1ManyMost = 16;

// digests[i] gets what Md5Init, Md5Update over all of messages[i] and
// Md5Final give, and the same of SHA-1, for i below count (1 to
// kMd5Sha1ManyMost), and the CRC-32 of the message's whole blocks where the
// kernel folds it. Every message is padded and finished in its lane; the
// lanes' working memory, which held message bytes, is wiped after.
void Md5Sha1HashMany(const Md5Sha1Message* messages, int count, Md5Sha1Digests* digests);

// Whether Md5Sha1HashMany over count messages, the longest of longest
// bytes and all together of total bytes, costs less than hashing them one
// after another: lanes of different lengths all run as long as the longest.
bool Md5Sha1ManyPays(int count, uint32_t longest, uint64_t total);

#endif
