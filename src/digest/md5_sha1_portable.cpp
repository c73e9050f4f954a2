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
SLICESUM_INLINE void Group(uint32_t (&md5)[4], uint32_t (&sha1)[5], uint32_t (&w)[16],
                           const uint8_t* block) {
  md5_rounds::Group<G>(md5, block);
  sha1_rounds::Steps<5 * G>(sha1, w, std::make_index_sequence<5>());
}

template <std::size_t... G>
SLICESUM_INLINE void Groups(uint32_t (&md5)[4], uint32_t (&sha1)[5], uint32_t (&w)[16],
                            const uint8_t* block, std::index_sequence<G...>) {
  (Group<static_cast<int>(G)>(md5, sha1, w, block), ...);
}

}  // namespace

void Md5Sha1CompressPortable(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                             uint32_t blocks) {
  uint32_t md5[4] = {md5_state[0], md5_state[1], md5_state[2], md5_state[3]};
  uint32_t sha1[5] = {sha1_state[0], sha1_state[1], sha1_state[2], sha1_state[3], sha1_state[4]};
  // The schedule window in local storage, which the compiler may keep
  // closer than the shared one; it is copied out once, at the end.
  uint32_t w[16];

  // The words are added and stored one by one, as md5_rounds.h says why.
  for (const uint8_t* block = data; blocks != 0; --blocks, block += 64) {
    // A loop, unlike the reference's written-out loads: beside MD5 there are
    // too few registers to hold the words, and the loop leaves them in the
    // window, where the steps find them (docs/performance.md).
    for (int k = 0; k < 16; ++k) w[k] = LoadBe32(block + 4 * k);
    const uint32_t ma = md5[0], mb = md5[1], mc = md5[2], md = md5[3];
    const uint32_t sa = sha1[0], sb = sha1[1], sc = sha1[2], sd = sha1[3], se = sha1[4];
    Groups(md5, sha1, w, block, std::make_index_sequence<16>());
    md5[0] += ma;
    md5[1] += mb;
    md5[2] += mc;
    md5[3] += md;
    sha1[0] += sa;
    sha1[1] += sb;
    sha1[2] += sc;
    sha1[3] += sd;
    sha1[4] += se;
  }

  md5_state[0] = md5[0];
  md5_state[1] = md5[1];
  md5_state[2] = md5[2];
  md5_state[3] = md5[3];
  sha1_state[0] = sha1[0];
  sha1_state[1] = sha1[1];
  sha1_state[2] = sha1[2];
  sha1_state[3] = sha1[3];
  sha1_state[4] = sha1[4];
  std::memcpy(sha1_schedule, w, sizeof w);
}
