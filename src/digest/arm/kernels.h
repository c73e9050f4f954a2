// The Arm kernels, each in a file of its own, for the selector.
#ifndef SLICESUM_DIGEST_ARM_KERNELS_H
#define SLICESUM_DIGEST_ARM_KERNELS_H

#include <cstdint>

#if defined(__aarch64__)
void Sha1CompressArmSha1(uint32_t state[5], const uint8_t* data, uint32_t blocks);
void Md5Sha1CompressArmSha1(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                            uint32_t blocks);
// Needs at least one block, since the seed made from crc joins lane 0 only with the first; offered
// only where PMULL is reported too.
uint32_t Md5Sha1Crc32CompressArmSha1(uint32_t md5_state[4], uint32_t sha1_state[5], uint32_t crc,
                                     const uint8_t* data, uint32_t blocks);
#endif
// Outside the guard because 32-bit Arm uses these too, there only if the system reports NEON.
void Sha1CompressNeon(uint32_t state[5], const uint8_t* data, uint32_t blocks);
void Md5Sha1CompressNeon(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                         uint32_t blocks);

#endif
