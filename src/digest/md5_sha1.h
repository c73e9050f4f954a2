// MD5 and SHA-1 of the same bytes in one pass over them.
#ifndef SLICESUM_DIGEST_MD5_SHA1_H
#define SLICESUM_DIGEST_MD5_SHA1_H

#include <cstdint>

#include "digest/md5.h"
#include "digest/sha1.h"

// Leaves both contexts exactly as Md5Update(md5, data, length) and then
// Sha1Update(sha1, data, length) would, at about the cost of MD5 alone: the
// whole blocks go through one loop that runs both compressions side by side,
// so SHA-1's work fills the gaps in MD5's chain of dependent steps. Fastest
// when both contexts hold the same number of pending bytes, as two contexts
// fed the same updates always do.
void Md5Sha1Update(Md5Context* md5, Sha1Context* sha1, const void* data, uint32_t length);

// Md5Sha1Update, and the CRC-32 of the first bytes too where the active
// kernel has it in the same loop: continues *crc (zlib's convention: the
// CRC so far, 0 before any byte) over the whole blocks from data on when
// neither context holds pending bytes, and returns how many bytes that was
// (0 when it took none). The caller's CRC engine continues *crc over the
// rest, from data plus that count.
uint32_t Md5Sha1Crc32Update(Md5Context* md5, Sha1Context* sha1, uint32_t* crc, const void* data,
                            uint32_t length);

#endif
