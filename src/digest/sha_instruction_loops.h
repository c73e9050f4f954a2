// The block loops of the kernels with SHA-1 on the processor's SHA
// instructions (x86's SHA-NI, Armv8's SHA1), alone and beside MD5, and how
// they lay MD5's sixteen groups of four steps beside SHA-1's twenty groups of
// four: every fourth MD5 group gets two SHA-1 groups after it, the others
// one, so both chains advance together and the out-of-order core always has
// SHA-1 work at hand while MD5 waits. Included by a processor family's
// kernel file only, after it has defined SLICESUM_KERNEL_TARGET, the target
// attribute its code needs (no template can carry an attribute). The family's SHA-1 state type
// holds the chaining value and the message vectors in registers, and has:
//   a constructor from the five chaining words;
//   LoadBlock(block), the sixteen message words of a block;
//   BlockStart(), what EndBlock(start) adds back at the block's end;
//   Group<G>(), SHA-1's steps 4G to 4G + 3;
//   Store(state), the chaining words, and words 64 to 79 of the last block
//   into sha1_schedule, where the portable compression leaves them.
// Beside MD5 a CRC-32 type may run too (crc32_fold::NoCrc32 where none
// does): Take<K>(block) after MD5 groups 1, 5, 9 and 13, lane K of the
// block, in the vector unit that MD5's chain leaves idle.
#ifndef SLICESUM_DIGEST_SHA_INSTRUCTION_LOOPS_H
#define SLICESUM_DIGEST_SHA_INSTRUCTION_LOOPS_H

#ifndef SLICESUM_KERNEL_TARGET
#error \
    "a kernel file defines SLICESUM_KERNEL_TARGET before it includes digest/sha_instruction_loops.h"
#endif

#include <cstddef>
#include <cstdint>
#include <utility>

#include "digest/crc32_fold.h"
#include "digest/md5_rounds.h"
#include "digest/words.h"

// Each kernel file gets its own copy of everything here, built for its own
// target: a copy shared between files could run one kernel's instructions in
// another's.
namespace sha_instruction_loops {
namespace {

// The SHA-1 groups that follow MD5 group g.
constexpr int Sha1GroupsAfter(int g) { return g % 4 == 0 ? 2 : 1; }
constexpr int FirstSha1GroupAfter(int g) { return g + (g + 3) / 4; }

// SHA-1's twenty groups alone, in order.
template <class Sha1, std::size_t... G>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Sha1Groups(Sha1& sha1, std::index_sequence<G...>) {
  (sha1.template Group<static_cast<int>(G)>(), ...);
}

// MD5 group G, then the SHA-1 groups laid after it, and after every fourth
// group from the second a lane of the CRC-32.
template <int G, class Sha1, class Crc32>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Md5GroupAndSha1(uint32_t (&md5)[4],
                                                            const uint32_t (&md5_start)[4],
                                                            Sha1& sha1, Crc32& crc,
                                                            const uint8_t* block) {
  md5_rounds::Group<G>(md5, block, md5_start);
  sha1.template Group<FirstSha1GroupAfter(G)>();
  if constexpr (Sha1GroupsAfter(G) == 2) sha1.template Group<FirstSha1GroupAfter(G) + 1>();
  if constexpr (G % 4 == 1) crc.template Take<G / 4>(block);
}

// One block of both: all sixteen MD5 groups with all twenty of SHA-1.
template <class Sha1, class Crc32, std::size_t... G>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Block(uint32_t (&md5)[4],
                                                  const uint32_t (&md5_start)[4], Sha1& sha1,
                                                  Crc32& crc, const uint8_t* block,
                                                  std::index_sequence<G...>) {
  (Md5GroupAndSha1<static_cast<int>(G)>(md5, md5_start, sha1, crc, block), ...);
}

// SHA-1 alone. The chaining value stays in registers from block to block,
// which saves a store and a reload of it between blocks.
template <class Sha1>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Sha1Blocks(uint32_t state[5], const uint8_t* data,
                                                       uint32_t blocks) {
  Sha1 sha1(state);
  for (; blocks != 0; --blocks, data += 64) {
    sha1.LoadBlock(data);
    const auto start = sha1.BlockStart();
    Sha1Groups(sha1, std::make_index_sequence<20>());
    sha1.EndBlock(start);
  }
  sha1.Store(state);
}

// MD5 and SHA-1 over the same blocks, and the CRC-32 type's lanes.
template <class Sha1, class Crc32>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Md5Sha1Blocks(uint32_t md5_state[4],
                                                          uint32_t sha1_state[5], Crc32& crc,
                                                          const uint8_t* data, uint32_t blocks) {
  uint32_t md5[4];
  CopyWords<4>(md5, md5_state);
  Sha1 sha1(sha1_state);
  for (const uint8_t* block = data; blocks != 0; --blocks, block += 64) {
    sha1.LoadBlock(block);
    const auto start = sha1.BlockStart();
    uint32_t md5_start[4];
    CopyWords<4>(md5_start, md5);
    Block(md5, md5_start, sha1, crc, block, std::make_index_sequence<16>());
    md5_rounds::AddBack(md5, md5_start);
    sha1.EndBlock(start);
  }
  CopyWords<4>(md5_state, md5);
  sha1.Store(sha1_state);
}

template <class Sha1>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Md5Sha1Blocks(uint32_t md5_state[4],
                                                          uint32_t sha1_state[5],
                                                          const uint8_t* data, uint32_t blocks) {
  crc32_fold::NoCrc32 none;
  Md5Sha1Blocks<Sha1>(md5_state, sha1_state, none, data, blocks);
}

}  // namespace
}  // namespace sha_instruction_loops

#endif
