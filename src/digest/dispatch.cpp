// The one place that knows processors exist: at the first compression it
// asks this build's processor family (if any) for its kernels and keeps them,
// so no block pays for a feature test; the portable kernels serve wherever
// the family's selector declines.
#include "digest/internal.h"
#include "digest/kernels.h"

namespace {

constexpr DigestKernels kPortableKernels = {Sha1BlocksPortable, Md5Sha1BlocksPortable,
                                            "portable fused kernel"};

// The kernels this processor runs best, or nothing beyond the portable ones.
// CMake compiles one family's file and names it here.
bool SelectHardwareKernels(DigestKernels* kernels) {
#if defined(SLICESUM_DIGEST_X86)
  return X86SelectKernels(kernels);
#elif defined(SLICESUM_DIGEST_ARM)
  return ArmSelectKernels(kernels);
#else
  (void)kernels;
  return false;
#endif
}

void FirstSha1Blocks(uint32_t state[5], const uint8_t* data, uint32_t blocks);
void FirstMd5Sha1Blocks(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                        uint32_t blocks);

DigestKernels active = {FirstSha1Blocks, FirstMd5Sha1Blocks, "not chosen yet"};
bool active_is_hardware = false;

void Choose() {
  DigestKernels hardware;
  active_is_hardware = SelectHardwareKernels(&hardware);
  active = active_is_hardware ? hardware : kPortableKernels;
}

void FirstSha1Blocks(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  Choose();
  active.sha1_blocks(state, data, blocks);
}

void FirstMd5Sha1Blocks(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                        uint32_t blocks) {
  Choose();
  active.md5_sha1_blocks(md5_state, sha1_state, data, blocks);
}

}  // namespace

void Sha1CompressBlocks(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  active.sha1_blocks(state, data, blocks);
}

void Md5Sha1CompressBlocks(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                           uint32_t blocks) {
  active.md5_sha1_blocks(md5_state, sha1_state, data, blocks);
}

bool Sha1SelectPath(Sha1Path path) {
  if (path == Sha1Path::kPortable) {
    active = kPortableKernels;
    active_is_hardware = false;
    return true;
  }
  DigestKernels hardware;
  if (!SelectHardwareKernels(&hardware)) return false;
  active = hardware;
  active_is_hardware = true;
  return true;
}

const char* DigestKernelsName() {
  if (active.sha1_blocks == FirstSha1Blocks) Choose();
  return active.name;
}

Sha1Path Sha1ActivePath() {
  if (active.sha1_blocks == FirstSha1Blocks) Choose();
  return active_is_hardware ? Sha1Path::kHardware : Sha1Path::kPortable;
}
