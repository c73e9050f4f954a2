// The one place that picks the kernel: at the first compression it lists
// the build's family's kernels and the portable one, and keeps the first the
// processor can run, so no block pays for a feature test. It knows no family
// by name.
#include <cstring>

#include "digest/internal.h"
#include "digest/kernels.h"

namespace {

constexpr DigestKernel kPortableKernel = {
    "portable", "nothing", Sha1CompressPortable, Md5Sha1CompressPortable, true, nullptr};

void FirstSha1Compress(uint32_t state[5], const uint8_t* data, uint32_t blocks);
void FirstMd5Sha1Compress(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                          uint32_t blocks);

DigestKernel kernels[kMaxFamilyKernels + 1];
int kernel_count = 0;
// The active kernel; its functions stand in for it until the first choice.
DigestKernel active = {"not chosen yet",     "",   FirstSha1Compress,
                       FirstMd5Sha1Compress, true, nullptr};

void ListKernels() {
  if (kernel_count != 0) return;
  kernel_count = FamilyKernels(kernels);
  kernels[kernel_count++] = kPortableKernel;
}

void ChooseIfNotYet() {
  if (active.sha1 != FirstSha1Compress) return;
  ListKernels();
  for (int i = 0; i < kernel_count; ++i) {
    if (kernels[i].usable) {
      active = kernels[i];
      return;
    }
  }
}

void FirstSha1Compress(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  ChooseIfNotYet();
  active.sha1(state, data, blocks);
}

void FirstMd5Sha1Compress(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                          uint32_t blocks) {
  ChooseIfNotYet();
  active.md5_sha1(md5_state, sha1_state, data, blocks);
}

}  // namespace

void Sha1Compress(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  active.sha1(state, data, blocks);
}

void Md5Sha1Compress(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                     uint32_t blocks) {
  active.md5_sha1(md5_state, sha1_state, data, blocks);
}

bool Md5Sha1Crc32Compress(uint32_t md5_state[4], uint32_t sha1_state[5], uint32_t* crc,
                          const uint8_t* data, uint32_t blocks) {
  ChooseIfNotYet();
  if (active.md5_sha1_crc32 == nullptr) return false;
  *crc = active.md5_sha1_crc32(md5_state, sha1_state, *crc, data, blocks);
  return true;
}

int DigestKernelCount() {
  ListKernels();
  return kernel_count;
}

const DigestKernel& DigestKernelAt(int index) {
  ListKernels();
  return kernels[index];
}

bool DigestSelectKernel(const char* name) {
  ListKernels();
  for (int i = 0; i < kernel_count; ++i) {
    if (std::strcmp(kernels[i].name, name) == 0) {
      if (!kernels[i].usable) return false;
      active = kernels[i];
      return true;
    }
  }
  return false;
}

const DigestKernel& DigestActiveKernel() {
  ChooseIfNotYet();
  return active;
}
