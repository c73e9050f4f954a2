// The block loop of the lane kernels, written once over a lane type: MD5 and
// SHA-1 of up to L::kLanes independent messages, each message in a lane of
// its own. Block b of every lane is loaded and transposed, so that vector
// k holds message word k of each lane; MD5's and SHA-1's steps then run on
// whole vectors, interleaved, so that SHA-1's work fills the gaps in MD5's
// chain. A lane whose message has fewer blocks than the longest stops
// adding into its chaining words once its last block is in; its
// padding, the 0x80 byte, the zeros and the length, goes through the same
// steps as its bytes, so each lane's message is finished in its lane.
//
// A lane type L gives: V (a vector of kLanes 32-bit words), Mask (a
// condition per lane), Set1, Load (kLanes words from memory), Store, Add,
// Xor, AddConstant(x, k) (x + k in every lane, k taken from where it lies
// in memory, where Set1 would make it from an immediate in an operation of
// its own), Rotl<S>, Keep(x) (x made as written: the compiler may not fold
// it into what follows), Md5Function<R>(b, c, d) (F, G, H and I of RFC
// 1321) and Sha1Function<R>(b, c, d) (choice, parity, majority, parity of
// FIPS 180-1), Schedule(w16, w3, w8, w14) (SHA-1's schedule word t from
// words t - 16, t - 3, t - 8 and t - 14), ByteSwap, AddWhere(mask, a, b)
// (a + b in the lanes of mask, a elsewhere), Pick(mask, a, b) (a in the
// lanes of mask, b elsewhere), Greater(a, b) and Equal(a, b) as masks,
// LoadBlocks(rows, w): block rows[i] of each lane i transposed into w[16],
// and Crc, one message's CRC-32 folded over its whole blocks as the single
// stream kernels fold theirs (Crc(), Take<K>(block) for lanes K 0 to 3 of
// a block, Value(), kFolds), or NoCrc32.
// The functions of three words are the lane type's: which operand an
// instruction overwrites decides whether the newest word, b, waits for a
// copy on the chain.
// Included by a lane kernel's file only, after it has defined
// SLICESUM_KERNEL_TARGET, the target attribute its code needs (no template
// can carry an attribute), which every function here takes; so each is a
// template over the lane type, and no two files share one.
#ifndef SLICESUM_DIGEST_LANE_LOOPS_H
#define SLICESUM_DIGEST_LANE_LOOPS_H

#ifndef SLICESUM_KERNEL_TARGET
#error "a lane kernel's file defines SLICESUM_KERNEL_TARGET before it includes digest/lane_loops.h"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "digest/md5_rounds.h"
#include "digest/md5_sha1_many.h"
#include "digest/sha1_rounds.h"
#include "digest/wipe.h"
#include "digest/words.h"

namespace lane_loops {

// What a lane's message is, as the loop walks its blocks: its whole
// blocks where they lie, then the last bytes and the padding, one or two
// blocks of a buffer of the lane's own.
struct Lane {
  const uint8_t* data;
  uint32_t whole;   // whole blocks of the message
  uint32_t blocks;  // all its blocks, the padding's included
  alignas(64) uint8_t tail[128];
};

// The CRC-32 of a lane type that leaves it to the caller's engine.
struct NoCrc32 {
  static constexpr bool kFolds = false;
  template <int K>
  SLICESUM_INLINE void Take(const uint8_t* /*block*/) {}
  uint32_t Value() const { return 0; }
};

// The block an idle lane reads: a lane without a message, or one whose
// message is done.
alignas(64) inline constexpr uint8_t kNoBlock[64] = {};

// Block b of a lane.
template <class L>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE const uint8_t* BlockOf(const Lane& lane, uint32_t b) {
  if (b < lane.whole) return lane.data + 64 * static_cast<std::size_t>(b);
  if (b < lane.blocks) return lane.tail + 64 * static_cast<std::size_t>(b - lane.whole);
  return kNoBlock;
}

// The lane's blocks for message: the bytes after its whole blocks, the
// 0x80 byte and the zeros, and MD5's length field (little-endian bits);
// SHA-1's, big-endian, goes into its words instead (HashGroup).
template <class L>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void StartLane(Lane* lane, const Md5Sha1Message& message) {
  const uint32_t rest = message.length % 64;
  lane->data = message.data;
  lane->whole = message.length / 64;
  lane->blocks = lane->whole + (rest < 56 ? 1 : 2);
  std::memset(lane->tail, 0, sizeof lane->tail);
  if (rest != 0)
    std::memcpy(lane->tail, message.data + 64 * static_cast<std::size_t>(lane->whole), rest);
  lane->tail[rest] = 0x80;
  const uint64_t bits = static_cast<uint64_t>(message.length) * 8;
  uint8_t* length = lane->tail + (rest < 56 ? 56 : 120);
  StoreLe32(length, static_cast<uint32_t>(bits));
  StoreLe32(length + 4, static_cast<uint32_t>(bits >> 32));
}

template <class L>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void StartIdleLane(Lane* lane) {
  lane->data = kNoBlock;
  lane->whole = 0;
  lane->blocks = 0;
}

// A block taken into a message's CRC-32, lane by lane.
template <class Crc>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void TakeBlock(Crc* crc, const uint8_t* block) {
  crc->template Take<0>(block);
  crc->template Take<1>(block);
  crc->template Take<2>(block);
  crc->template Take<3>(block);
}

// Block b of every lane, transposed into w.
template <class L>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void LoadBlocksOf(const Lane (&lanes)[L::kLanes], uint32_t b,
                                                         typename L::V (&w)[16]) {
  const uint8_t* rows[L::kLanes];
  for (int i = 0; i < L::kLanes; ++i) rows[i] = BlockOf<L>(lanes[i], b);
  L::LoadBlocks(rows, w);
}

// MD5's step I over the lanes' chaining words s, as md5_rounds::Step.
template <class L, int I>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Md5Step(typename L::V (&s)[4],
                                                    const typename L::V (&w)[16]) {
  constexpr int a = (64 - I) % 4, b = (65 - I) % 4, c = (66 - I) % 4, d = (67 - I) % 4;
  // a and the word first, off the chain, which runs through b alone: the
  // function, one add, the rotation, one add. Left to itself the compiler
  // adds the function first and puts a second add on the chain.
  typename L::V start =
      L::Add(s[a], L::AddConstant(w[md5_rounds::kWord[I]], md5_rounds::kConstant[I]));
  L::Keep(start);
  const typename L::V sum = L::Add(start, L::template Md5Function<I / 16>(s[b], s[c], s[d]));
  s[a] = L::Add(L::template Rotl<md5_rounds::kShift[I / 16][I % 4]>(sum), s[b]);
}

// SHA-1's step T over the working variables v and the window w, as
// sha1_rounds::Step and sha1_rounds::Word.
template <class L, int T>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Sha1Step(typename L::V (&v)[5],
                                                     typename L::V (&w)[16]) {
  constexpr int a = (80 - T) % 5, b = (81 - T) % 5, c = (82 - T) % 5, d = (83 - T) % 5,
                e = (84 - T) % 5;
  if constexpr (T >= 16) {
    w[T & 15] = L::Schedule(w[T & 15], w[(T - 3) & 15], w[(T - 8) & 15], w[(T - 14) & 15]);
  }
  // Everything but a first: the chain runs through a alone, its rotation
  // and one add.
  typename L::V rest =
      L::Add(L::Add(v[e], L::AddConstant(w[T & 15], sha1_rounds::kConstant[T / 20])),
             L::template Sha1Function<T / 20>(v[b], v[c], v[d]));
  L::Keep(rest);
  v[e] = L::Add(rest, L::template Rotl<5>(v[a]));
  v[b] = L::template Rotl<30>(v[b]);
}

template <class L, int T, int End>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Sha1Steps(typename L::V (&v)[5],
                                                      typename L::V (&w)[16]) {
  if constexpr (T < End) {
    Sha1Step<L, T>(v, w);
    Sha1Steps<L, T + 1, End>(v, w);
  }
}

// MD5's step I and the SHA-1 steps that go beside it: 80 of them spread
// evenly over MD5's 64.
template <class L, std::size_t... I>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Steps(typename L::V (&m)[4],
                                                  const typename L::V (&w)[16],
                                                  typename L::V (&v)[5], typename L::V (&s)[16],
                                                  std::index_sequence<I...>) {
  ((Md5Step<L, static_cast<int>(I)>(m, w),
    Sha1Steps<L, static_cast<int>(I) * 5 / 4, (static_cast<int>(I) + 1) * 5 / 4>(v, s)),
   ...);
}

// One block of every lane: MD5 over its words w, SHA-1 over s (the same
// words, big-endian), each added into the chaining words of the lanes of
// active alone.
template <class L>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Block(typename L::V (&md5)[4], typename L::V (&sha1)[5],
                                                  const typename L::V (&w)[16],
                                                  typename L::V (&s)[16], typename L::Mask active) {
  typename L::V m[4] = {md5[0], md5[1], md5[2], md5[3]};
  typename L::V v[5] = {sha1[0], sha1[1], sha1[2], sha1[3], sha1[4]};
  Steps<L>(m, w, v, s, std::make_index_sequence<64>());
  for (int k = 0; k < 4; ++k) md5[k] = L::AddWhere(active, md5[k], m[k]);
  for (int k = 0; k < 5; ++k) sha1[k] = L::AddWhere(active, sha1[k], v[k]);
}

// Up to L::kLanes messages, one a lane.
template <class L>
SLICESUM_KERNEL_TARGET void HashGroup(const Md5Sha1Message* messages, int count,
                                      Md5Sha1Digests* digests) {
  constexpr int kLanes = L::kLanes;
  Lane lanes[kLanes];
  alignas(64) uint32_t last_block[kLanes];
  alignas(64) uint32_t bits_lo[kLanes];
  alignas(64) uint32_t bits_hi[kLanes];
  uint32_t most = 0;
  for (int i = 0; i < kLanes; ++i) {
    if (i < count) {
      StartLane<L>(&lanes[i], messages[i]);
    } else {
      StartIdleLane<L>(&lanes[i]);
    }
    const uint64_t bits = i < count ? static_cast<uint64_t>(messages[i].length) * 8 : 0;
    bits_lo[i] = static_cast<uint32_t>(bits);
    bits_hi[i] = static_cast<uint32_t>(bits >> 32);
    last_block[i] = lanes[i].blocks - 1;  // wraps for an idle lane: never equal
    if (lanes[i].blocks > most) most = lanes[i].blocks;
  }
  const typename L::V last = L::Load(last_block);
  const typename L::V length_lo = L::Load(bits_lo);
  const typename L::V length_hi = L::Load(bits_hi);

  typename L::V md5[4];
  typename L::V sha1[5];
  for (int k = 0; k < 4; ++k) md5[k] = L::Set1(md5_rounds::kInitial[k]);
  for (int k = 0; k < 5; ++k) sha1[k] = L::Set1(sha1_rounds::kInitial[k]);
  // Block b's words, transposed, and block b + 1's, loaded and transposed
  // ahead of block b's steps, so that the out-of-order core does that work
  // in the gaps of block b's chains: left after them, it would wait for the
  // chains to drain, and the next block's first steps for it. MD5 reads its
  // words from memory, as operands of its adds: the registers are SHA-1's
  // window's and both chaining values', and a word kept in one would push
  // a chaining word out to memory, on its chain.
  typename L::V words[2][16];
  LoadBlocksOf<L>(lanes, 0, words[0]);
  // Each message's CRC-32 over its whole blocks, as they are loaded: work
  // for the vector unit's gaps too.
  typename L::Crc crcs[kLanes] = {};
  for (uint32_t b = 0; b < most; ++b) {
    const typename L::V(&w)[16] = words[b & 1];
    typename L::V s[16];
    for (int k = 0; k < 16; ++k) s[k] = L::ByteSwap(w[k]);
    // A lane's last block ends in SHA-1's length field, big-endian.
    const typename L::V here = L::Set1(b);
    const typename L::Mask ends = L::Equal(last, here);
    s[14] = L::Pick(ends, length_hi, s[14]);
    s[15] = L::Pick(ends, length_lo, s[15]);
    if (b + 1 < most) LoadBlocksOf<L>(lanes, b + 1, words[(b + 1) & 1]);
    if constexpr (L::Crc::kFolds) {
      for (int i = 0; i < count; ++i) {
        if (b < lanes[i].whole) {
          TakeBlock(&crcs[i], lanes[i].data + 64 * static_cast<std::size_t>(b));
        }
      }
    }
    __asm__ __volatile__("" : : "r"(words) : "memory");
    Block<L>(md5, sha1, w, s, L::Greater(L::Add(last, L::Set1(1)), here));
  }

  alignas(64) uint32_t md5_words[4][kLanes];
  alignas(64) uint32_t sha1_words[5][kLanes];
  for (int k = 0; k < 4; ++k) L::Store(md5_words[k], md5[k]);
  for (int k = 0; k < 5; ++k) L::Store(sha1_words[k], sha1[k]);
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < 4; ++k) StoreLe32(digests[i].md5 + 4 * k, md5_words[k][i]);
    for (int k = 0; k < 5; ++k) StoreBe32(digests[i].sha1 + 4 * k, sha1_words[k][i]);
    const bool folded = L::Crc::kFolds && lanes[i].whole != 0;
    digests[i].crc32 = folded ? crcs[i].Value() : 0;
    digests[i].crc32_length = folded ? 64 * lanes[i].whole : 0;
  }
  WipeMemory(lanes, sizeof lanes);
  WipeMemory(crcs, sizeof crcs);
  WipeMemory(words, sizeof words);
}

template <class L>
SLICESUM_KERNEL_TARGET void HashMany(const Md5Sha1Message* messages, int count,
                                     Md5Sha1Digests* digests) {
  for (int first = 0; first < count; first += L::kLanes) {
    const int left = count - first;
    HashGroup<L>(messages + first, left < L::kLanes ? left : L::kLanes, digests + first);
  }
}

}  // namespace lane_loops

#endif
