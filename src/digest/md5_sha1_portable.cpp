// MD5 and SHA-1 over the same blocks in portable code, their steps
// interleaved: four MD5 steps, then five SHA-1 steps, sixteen times a block.
// MD5's steps form one chain, each waiting for the one before, and leave most
// of the core idle; SHA-1's independent steps fill those gaps. The ratio
// matches 64 steps to 80, so both finish together.
#include <cstddef>
#include <cstring>
#include <utility>

#include "digest/internal.h"
#include "digest/kernels.h"
#include "digest/md5_rounds.h"
#include "digest/sha1_rounds.h"
#include "digest/words.h"

namespace {

// MD5 group G, then SHA-1 steps 5G to 5G + 4.
template <int G>
SLICESUM_INLINE void Group(uint32_t (&md5)[4], const uint32_t (&md5_start)[4], uint32_t (&sha1)[5],
                           uint32_t (&w)[16], const uint8_t* block) {
  md5_rounds::Group<G>(md5, block, md5_start);
  sha1_rounds::Steps<5 * G>(sha1, w, std::make_index_sequence<5>());
}

template <std::size_t... G>
SLICESUM_INLINE void Groups(uint32_t (&md5)[4], const uint32_t (&md5_start)[4], uint32_t (&sha1)[5],
                            uint32_t (&w)[16], const uint8_t* block, std::index_sequence<G...>) {
  (Group<static_cast<int>(G)>(md5, md5_start, sha1, w, block), ...);
}

}  // namespace

void Md5Sha1CompressPortable(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                             uint32_t blocks) {
  uint32_t md5[4];
  uint32_t sha1[5];
  CopyWords<4>(md5, md5_state);
  CopyWords<5>(sha1, sha1_state);
  // The schedule window in local storage, which the compiler may keep
  // closer than the shared one; it is copied out once, at the end.
  uint32_t w[16];

  for (const uint8_t* block = data; blocks != 0; --blocks, block += 64) {
    // A loop, unlike the reference's written-out loads: beside MD5 there are
    // too few registers to hold the words, and the loop leaves them in the
    // window, where the steps find them (docs/performance.md).
    for (int k = 0; k < 16; ++k) w[k] = LoadBe32(block + 4 * k);
    uint32_t md5_start[4];
    uint32_t sha1_start[5];
    CopyWords<4>(md5_start, md5);
    CopyWords<5>(sha1_start, sha1);
    Groups(md5, md5_start, sha1, w, block, std::make_index_sequence<16>());
    md5_rounds::AddBack(md5, md5_start);
    AddWords<5>(sha1, sha1_start);
  }

  CopyWords<4>(md5_state, md5);
  CopyWords<5>(sha1_state, sha1);
  std::memcpy(sha1_schedule, w, sizeof w);
}
