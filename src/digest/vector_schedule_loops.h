// The block loops of the kernels that run SHA-1's steps in scalar registers
// over a message schedule made in vector registers: four words at a time, with
// the round's constant added there, so that each step adds one stored word.
// The schedule of the next block is made while this block's steps run (a
// double buffer on the stack), which keeps the vector unit busy beside the
// scalar chains; made all at once at the start of its own block, the steps
// waited for it, 27% slower. Alone, and beside MD5 step by step. Included by a
// processor family's kernel file only, after it has defined
// SLICESUM_KERNEL_TARGET, the target attribute of its code (no template can
// carry an attribute). The family's schedule type has:
//   a constructor from a block and the Sha1Words its schedule goes to;
//   Make<V>(), schedule words 4V to 4V + 3 (V from 0 to 19, in order), each
//   with its round's constant added, into the Sha1Words.
// Beside MD5 a CRC-32 type may run too (crc32_fold::NoCrc32 where none
// does): Take<K>(block) after MD5 steps 7, 23, 39 and 55, lane K of the
// block, in the vector unit beside the scalar chains.
#ifndef SLICESUM_DIGEST_VECTOR_SCHEDULE_LOOPS_H
#define SLICESUM_DIGEST_VECTOR_SCHEDULE_LOOPS_H

#ifndef SLICESUM_KERNEL_TARGET
#error \
    "a kernel file defines SLICESUM_KERNEL_TARGET before it includes digest/vector_schedule_loops.h"
#endif

#include <cstddef>
#include <cstdint>
#include <utility>

#include "digest/crc32_fold.h"
#include "digest/internal.h"
#include "digest/md5_rounds.h"
#include "digest/sha1_rounds.h"
#include "digest/words.h"

// Each kernel file gets its own copy of everything here, built for its own
// target: a copy shared between files could run one kernel's instructions in
// another's.
namespace vector_schedule {
namespace {

// One block's schedule as the steps take it: word t plus its round's constant.
struct alignas(32) Sha1Words {
  uint32_t wk[80];
};

// SHA-1 step T: the five words turn as in sha1_rounds.h. Each sum takes its
// terms oldest first, so that only the last addition waits for the newest
// word (a, from the step before); the round functions put b, the next
// newest, in their last operation. Majority as (c & d) + (b & (c ^ d)): the
// two halves share no bit, and the first does not wait for b.
template <int T>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Sha1Step(uint32_t (&v)[5], const uint32_t* wk) {
  constexpr int a = (80 - T) % 5, b = (81 - T) % 5, c = (82 - T) % 5, d = (83 - T) % 5,
                e = (84 - T) % 5;
  uint32_t sum = v[e] + wk[T];
  if constexpr (T < 20) {
    sum += ((v[c] ^ v[d]) & v[b]) ^ v[d];
  } else if constexpr (T >= 40 && T < 60) {
    sum += v[c] & v[d];
    sum += (v[c] ^ v[d]) & v[b];
  } else {
    sum += (v[c] ^ v[d]) ^ v[b];
  }
  v[e] = sum + Rotl32(v[a], 5);
  v[b] = Rotl32(v[b], 30);
}

template <int First, std::size_t... T>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Sha1Steps(uint32_t (&v)[5], const uint32_t* wk,
                                                      std::index_sequence<T...>) {
  (Sha1Step<First + static_cast<int>(T)>(v, wk), ...);
}

// MD5 step I, with the sums ordered the same way: the message word and the
// constant first, then the round function, whose last operation takes b,
// the newest word. With an and-not instruction (kAndNot), round 4's
// I = c ^ (b | ~d) is taken as ~(c ^ (~b & d)), and a + ~x as a - x - 1,
// with the 1 folded into the constant: one operation fewer a step.
template <int I, bool kAndNot>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Md5Step(uint32_t (&s)[4], const uint8_t* block,
                                                    const uint32_t (&start)[4]) {
  constexpr int a = (64 - I) % 4, b = (65 - I) % 4, c = (66 - I) % 4, d = (67 - I) % 4;
  constexpr int kRound = I / 16;
  const uint32_t word = LoadLe32(block + 4 * md5_rounds::kWord[I]);
  uint32_t sum;
  if constexpr (kRound == 0) {
    sum = s[a] + (word + md5_rounds::kConstant[I]);
    sum += s[d] ^ (s[b] & (s[c] ^ s[d]));
  } else if constexpr (kRound == 1) {
    sum = s[a] + (word + md5_rounds::kConstant[I]);
    sum += s[c] & ~s[d];
    sum += s[b] & s[d];
  } else if constexpr (kRound == 2) {
    sum = s[a] + (word + md5_rounds::kConstant[I]);
    sum += (s[c] ^ s[d]) ^ s[b];
  } else if constexpr (kAndNot) {
    sum = s[a] + (word + (md5_rounds::kConstant[I] - 1));
    sum -= s[c] ^ (~s[b] & s[d]);
  } else {
    sum = s[a] + (word + md5_rounds::kConstant[I]);
    sum += s[c] ^ (s[b] | ~s[d]);
  }
  s[a] = md5_rounds::StepEnd<I>(sum, s[b], start);
}

// The schedule of the next block is spread over the steps of this one: one
// vector after every fourth SHA-1 step alone, after every third MD5 step
// beside MD5.
template <int V, class Schedule>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void ScheduleVector(Schedule& schedule) {
  if constexpr (V >= 0 && V < 20) schedule.template Make<V>();
}

template <class Schedule, std::size_t... V>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void WholeSchedule(Schedule& schedule,
                                                          std::index_sequence<V...>) {
  (schedule.template Make<static_cast<int>(V)>(), ...);
}

// SHA-1 alone: step group G (steps 4G to 4G + 3), then schedule vector G of
// the next block.
template <int G, class Schedule>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Sha1Group(uint32_t (&v)[5], const uint32_t* wk,
                                                      Schedule& next) {
  Sha1Steps<4 * G>(v, wk, std::make_index_sequence<4>());
  ScheduleVector<G>(next);
}

template <class Schedule, std::size_t... G>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Sha1Block(uint32_t (&v)[5], const uint32_t* wk,
                                                      Schedule& next, std::index_sequence<G...>) {
  (Sha1Group<static_cast<int>(G)>(v, wk, next), ...);
}

// Beside MD5, the SHA-1 steps follow the MD5 steps evenly: after MD5 step
// i, SHA-1 has run its steps up to floor(5 (i + 1) / 4) - 2, so SHA-1 runs
// a little behind and step 79 comes last. A step more or less of lag
// measured the same; what counts is that the two stay close.
constexpr int Sha1StepsDoneAfterMd5Step(int i) { return i < 0 ? 0 : 5 * (i + 1) / 4 - 1; }

template <int I, bool kAndNot, class Schedule, class Crc32>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Md5StepAndSha1(uint32_t (&md5)[4],
                                                           const uint32_t (&md5_start)[4],
                                                           uint32_t (&sha1)[5],
                                                           const uint8_t* block, const uint32_t* wk,
                                                           Schedule& next, Crc32& crc) {
  Md5Step<I, kAndNot>(md5, block, md5_start);
  constexpr int kFirst = Sha1StepsDoneAfterMd5Step(I - 1);
  constexpr int kLast = Sha1StepsDoneAfterMd5Step(I);
  if constexpr (kLast > kFirst) {
    Sha1Steps<kFirst>(sha1, wk, std::make_index_sequence<kLast - kFirst>());
  }
  if constexpr (I % 3 == 1) ScheduleVector<I / 3>(next);
  if constexpr (I % 16 == 7) crc.template Take<I / 16>(block);
}

template <bool kAndNot, class Schedule, class Crc32, std::size_t... I>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Md5Sha1Block(uint32_t (&md5)[4],
                                                         const uint32_t (&md5_start)[4],
                                                         uint32_t (&sha1)[5], const uint8_t* block,
                                                         const uint32_t* wk, Schedule& next,
                                                         Crc32& crc, std::index_sequence<I...>) {
  (Md5StepAndSha1<static_cast<int>(I), kAndNot>(md5, md5_start, sha1, block, wk, next, crc), ...);
  Sha1Steps<79>(sha1, wk, std::make_index_sequence<1>());
}

// Words 64 to 79 of the last block, without their constant, where the
// portable compression leaves them.
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void StoreLastWords(const Sha1Words& words) {
  for (int k = 0; k < 16; ++k) sha1_schedule[k] = words.wk[64 + k] - sha1_rounds::kConstant[3];
}

// The block whose schedule is made beside this one's steps: the next, or on
// the last block the last again, so that nothing past the data is read.
SLICESUM_KERNEL_TARGET SLICESUM_INLINE const uint8_t* BlockAhead(const uint8_t* block,
                                                                 uint32_t blocks_left) {
  return blocks_left > 1 ? block + 64 : block;
}

template <class Schedule>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Sha1Blocks(uint32_t state[5], const uint8_t* data,
                                                       uint32_t blocks) {
  Sha1Words words[2];
  Sha1Words* current = &words[0];
  Sha1Words* ahead = &words[1];
  {
    Schedule first(data, current);
    WholeSchedule(first, std::make_index_sequence<20>());
  }
  uint32_t v[5];
  CopyWords<5>(v, state);
  for (const uint8_t* block = data;; block += 64) {
    Schedule next(BlockAhead(block, blocks), ahead);
    uint32_t start[5];
    CopyWords<5>(start, v);
    Sha1Block(v, current->wk, next, std::make_index_sequence<20>());
    AddWords<5>(v, start);
    if (--blocks == 0) break;
    Sha1Words* const done = current;
    current = ahead;
    ahead = done;
  }
  CopyWords<5>(state, v);
  StoreLastWords(*current);
}

template <class Schedule, bool kAndNot, class Crc32>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Md5Sha1Blocks(uint32_t md5_state[4],
                                                          uint32_t sha1_state[5], Crc32& crc,
                                                          const uint8_t* data, uint32_t blocks) {
  Sha1Words words[2];
  Sha1Words* current = &words[0];
  Sha1Words* ahead = &words[1];
  {
    Schedule first(data, current);
    WholeSchedule(first, std::make_index_sequence<20>());
  }
  uint32_t md5[4];
  uint32_t sha1[5];
  CopyWords<4>(md5, md5_state);
  CopyWords<5>(sha1, sha1_state);
  for (const uint8_t* block = data;; block += 64) {
    Schedule next(BlockAhead(block, blocks), ahead);
    uint32_t md5_start[4];
    uint32_t sha1_start[5];
    CopyWords<4>(md5_start, md5);
    CopyWords<5>(sha1_start, sha1);
    Md5Sha1Block<kAndNot>(md5, md5_start, sha1, block, current->wk, next, crc,
                          std::make_index_sequence<64>());
    md5_rounds::AddBack(md5, md5_start);
    AddWords<5>(sha1, sha1_start);
    if (--blocks == 0) break;
    Sha1Words* const done = current;
    current = ahead;
    ahead = done;
  }
  CopyWords<4>(md5_state, md5);
  CopyWords<5>(sha1_state, sha1);
  StoreLastWords(*current);
}

template <class Schedule, bool kAndNot>
SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Md5Sha1Blocks(uint32_t md5_state[4],
                                                          uint32_t sha1_state[5],
                                                          const uint8_t* data, uint32_t blocks) {
  crc32_fold::NoCrc32 none;
  Md5Sha1Blocks<Schedule, kAndNot>(md5_state, sha1_state, none, data, blocks);
}

}  // namespace
}  // namespace vector_schedule

#endif
