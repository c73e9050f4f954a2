// The one place that picks the kernels: at the first compression it lists
// the build's family's kernels and the portable one, and keeps the first the
// processor can run, so no block pays for a feature test; the lane kernels
// alike, at the first call for many messages. It knows no family by name.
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

// Its CRC-32 is the active kernel's, which may fold it or not.
constexpr LaneKernel kPortableLaneKernel = {"portable", "nothing", Md5Sha1HashManyPortable, 1, 0,
                                            true,       false};

LaneKernel lane_kernels[kMaxFamilyLaneKernels + 1];
int lane_kernel_count = 0;
// The active lane kernel; none until the first call for many messages.
LaneKernel active_lanes = {"not chosen yet", "", nullptr, 1, 0, true, false};

void ListLaneKernels() {
  if (lane_kernel_count != 0) return;
  lane_kernel_count = FamilyLaneKernels(lane_kernels);
  lane_kernels[lane_kernel_count++] = kPortableLaneKernel;
}

void ChooseLanesIfNotYet() {
  if (active_lanes.many != nullptr) return;
  ListLaneKernels();
  for (int i = 0; i < lane_kernel_count; ++i) {
    if (lane_kernels[i].usable) {
      active_lanes = lane_kernels[i];
      return;
    }
  }
}

// A message's blocks, its padding's one or two included.
uint64_t BlocksOf(uint64_t length) { return length / 64 + (length % 64 < 56 ? 1 : 2); }

}  // namespace

void Md5Sha1HashMany(const Md5Sha1Message* messages, int count, Md5Sha1Digests* digests) {
  ChooseLanesIfNotYet();
  active_lanes.many(messages, count, digests);
}

bool Md5Sha1ManyPays(int count, uint32_t longest, uint64_t total) {
  ChooseLanesIfNotYet();
  if (active_lanes.block_cost == 0 || count < 2) return false;
  const uint64_t groups = (static_cast<uint64_t>(count) + active_lanes.lanes - 1) /
                          static_cast<uint64_t>(active_lanes.lanes);
  const uint64_t lane_cost =
      groups * BlocksOf(longest) * static_cast<uint64_t>(active_lanes.block_cost);
  return lane_cost < (total / 64 + static_cast<uint64_t>(count)) * 100;
}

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

int DigestLaneKernelCount() {
  ListLaneKernels();
  return lane_kernel_count;
}

const LaneKernel& DigestLaneKernelAt(int index) {
  ListLaneKernels();
  return lane_kernels[index];
}

bool DigestSelectLaneKernel(const char* name) {
  ListLaneKernels();
  for (int i = 0; i < lane_kernel_count; ++i) {
    if (std::strcmp(lane_kernels[i].name, name) == 0) {
      if (!lane_kernels[i].usable) return false;
      active_lanes = lane_kernels[i];
      return true;
    }
  }
  return false;
}

const LaneKernel& DigestActiveLaneKernel() {
  ChooseLanesIfNotYet();
  return active_lanes;
}
