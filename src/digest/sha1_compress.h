// The compressions behind Sha1Transform. Shared by the SHA-1 engine's own
// files only; callers use Sha1Transform.
#ifndef SLICESUM_DIGEST_SHA1_COMPRESS_H
#define SLICESUM_DIGEST_SHA1_COMPRESS_H

#include <cstdint>

using Sha1CompressFn = void (*)(uint32_t state[5], const uint8_t block[64]);

// The portable straight-line compression: the reference for every other.
void Sha1TransformPortable(uint32_t state[5], const uint8_t block[64]);

// The processor's own SHA-1 compression, or nullptr when this build or this
// processor has none. Asks the processor each time; callers keep the answer.
Sha1CompressFn Sha1HardwareCompression();

#endif
