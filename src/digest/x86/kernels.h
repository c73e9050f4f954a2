// The x86-64 kernels, each in a file of its own, for the selector.
#ifndef SLICESUM_DIGEST_X86_KERNELS_H
#define SLICESUM_DIGEST_X86_KERNELS_H

#include <cstdint>

// Declares block compressors, which advance the caller's chaining words in place over whole
// blocks, and lane kernels, which take an array of messages and fill digests. Each set is built
// for its own instructions, so a caller must check the processor before calling one.
void Sha1CompressShaNi(uint32_t state[5], const uint8_t* data, uint32_t blocks);
void Md5Sha1CompressShaNi(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                          uint32_t blocks);
uint32_t Md5Sha1Crc32CompressShaNi(uint32_t md5_state[4], uint32_t sha1_state[5], uint32_t crc,
                                   const uint8_t* data, uint32_t blocks);
// All three Bmi2 functions are compiled for SSSE3, BMI1, BMI2 and PCLMULQDQ together, so the
// processor needs all four even for SHA-1 alone.
void Sha1CompressBmi2(uint32_t state[5], const uint8_t* data, uint32_t blocks);
void Md5Sha1CompressBmi2(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                         uint32_t blocks);
// Pass crc uninverted, 0 before the first byte: ClmulCrc32 inverts it to seed the first block.
uint32_t Md5Sha1Crc32CompressBmi2(uint32_t md5_state[4], uint32_t sha1_state[5], uint32_t crc,
                                  const uint8_t* data, uint32_t blocks);
void Sha1CompressSse2(uint32_t state[5], const uint8_t* data, uint32_t blocks);
void Md5Sha1CompressSse2(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                         uint32_t blocks);
uint32_t Md5Sha1Crc32CompressSse2(uint32_t md5_state[4], uint32_t sha1_state[5], uint32_t crc,
                                  const uint8_t* data, uint32_t blocks);

// The lane kernels (md5_sha1_many.h): 16 messages on AVX-512F, two groups
// of 8 on AVX2.
struct Md5Sha1Message;
struct Md5Sha1Digests;
void Md5Sha1HashManyAvx512Clmul(const Md5Sha1Message* messages, int count, Md5Sha1Digests* digests);
// Instantiated with NoCrc32, unlike its two neighbours, which fold each message's CRC-32 and so
// also need PCLMULQDQ.
void Md5Sha1HashManyAvx512(const Md5Sha1Message* messages, int count, Md5Sha1Digests* digests);
void Md5Sha1HashManyAvx2(const Md5Sha1Message* messages, int count, Md5Sha1Digests* digests);

#endif
