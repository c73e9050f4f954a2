// The one place that picks kernels: at the first compression it asks the
// build's processor family for its kernels and keeps them, so no block pays
// for a feature test; the portable kernels serve wherever the family's
// selector declines. It knows no family by name.
#include "digest/internal.h"
#include "digest/kernels.h"

namespace {

constexpr DigestKernels kPortableKernels = {Sha1BlocksPortable, Md5Sha1BlocksPortable,
                                            "portable fused kernel"};

void FirstSha1Blocks(uint32_t state[5], const uint8_t* data, uint32_t blocks);
void FirstMd5Sha1Blocks(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                        uint32_t blocks);

DigestKernels active = {FirstSha1Blocks, FirstMd5Sha1Blocks, "not chosen yet"};
bool active_is_hardware = false;

void Choose() {
  DigestKernels processors;
  active_is_hardware = SelectProcessorKernels(&processors);
  active = active_is_hardware ? processors : kPortableKernels;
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

bool DigestSelectPath(DigestPath path) {
  if (path == DigestPath::kPortable) {
    active = kPortableKernels;
    active_is_hardware = false;
    return true;
  }
  DigestKernels processors;
  if (!SelectProcessorKernels(&processors)) return false;
  active = processors;
  active_is_hardware = true;
  return true;
}

DigestPath DigestActivePath() {
  if (active.sha1_blocks == FirstSha1Blocks) Choose();
  return active_is_hardware ? DigestPath::kHardware : DigestPath::kPortable;
}

const char* DigestKernelsName() {
  if (active.sha1_blocks == FirstSha1Blocks) Choose();
  return active.name;
}
