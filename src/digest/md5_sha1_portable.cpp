// MD5 and SHA-1 over the same blocks in portable code, their steps
// interleaved: four MD5 steps, then five SHA-1 steps, sixteen times a block.
// MD5's steps form one chain, each waiting for the one before, and leave most
// of the core idle; SHA-1's independent steps fill those gaps. The ratio
// matches 64 steps to 80, so both finish together.
#include <cstring>

#include "digest/internal.h"
#include "digest/kernels.h"
#include "digest/md5_steps.h"
#include "digest/sha1_steps.h"

// SHA-1's group of five steps, t to t + 4.
#define SHA1_GROUP(f, k, t) SHA1_FIVE_STEPS(f, k, sa, sb, sc, sd, se, w, t)

void Md5Sha1BlocksPortable(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                           uint32_t blocks) {
  MD5_KERNEL_LOAD(md5_state);
  uint32_t sa = sha1_state[0];
  uint32_t sb = sha1_state[1];
  uint32_t sc = sha1_state[2];
  uint32_t sd = sha1_state[3];
  uint32_t se = sha1_state[4];
  // The schedule window in local storage, which the compiler may keep
  // closer than the shared one; it is copied out once, at the end.
  uint32_t w[16];

  for (const uint8_t* block = data; blocks != 0; --blocks, block += 64) {
    for (int k = 0; k < 16; ++k) w[k] = sha1_steps::LoadBe32(block + 4 * k);
    MD5_KERNEL_BLOCK_BEGIN;
    const uint32_t sha1_in[5] = {sa, sb, sc, sd, se};

    MD5_KERNEL_GROUP(0);
    SHA1_GROUP(SHA1_F1, 0x5a827999, 0);
    MD5_KERNEL_GROUP(1);
    SHA1_GROUP(SHA1_F1, 0x5a827999, 5);
    MD5_KERNEL_GROUP(2);
    SHA1_GROUP(SHA1_F1, 0x5a827999, 10);
    MD5_KERNEL_GROUP(3);
    SHA1_GROUP(SHA1_F1, 0x5a827999, 15);
    MD5_KERNEL_GROUP(4);
    SHA1_GROUP(SHA1_F2, 0x6ed9eba1, 20);
    MD5_KERNEL_GROUP(5);
    SHA1_GROUP(SHA1_F2, 0x6ed9eba1, 25);
    MD5_KERNEL_GROUP(6);
    SHA1_GROUP(SHA1_F2, 0x6ed9eba1, 30);
    MD5_KERNEL_GROUP(7);
    SHA1_GROUP(SHA1_F2, 0x6ed9eba1, 35);
    MD5_KERNEL_GROUP(8);
    SHA1_GROUP(SHA1_F3, 0x8f1bbcdc, 40);
    MD5_KERNEL_GROUP(9);
    SHA1_GROUP(SHA1_F3, 0x8f1bbcdc, 45);
    MD5_KERNEL_GROUP(10);
    SHA1_GROUP(SHA1_F3, 0x8f1bbcdc, 50);
    MD5_KERNEL_GROUP(11);
    SHA1_GROUP(SHA1_F3, 0x8f1bbcdc, 55);
    MD5_KERNEL_GROUP(12);
    SHA1_GROUP(SHA1_F2, 0xca62c1d6, 60);
    MD5_KERNEL_GROUP(13);
    SHA1_GROUP(SHA1_F2, 0xca62c1d6, 65);
    MD5_KERNEL_GROUP(14);
    SHA1_GROUP(SHA1_F2, 0xca62c1d6, 70);
    MD5_KERNEL_GROUP(15);
    SHA1_GROUP(SHA1_F2, 0xca62c1d6, 75);

    MD5_KERNEL_BLOCK_END;
    sa += sha1_in[0];
    sb += sha1_in[1];
    sc += sha1_in[2];
    sd += sha1_in[3];
    se += sha1_in[4];
  }

  MD5_KERNEL_STORE(md5_state);
  sha1_state[0] = sa;
  sha1_state[1] = sb;
  sha1_state[2] = sc;
  sha1_state[3] = sd;
  sha1_state[4] = se;
  std::memcpy(sha1_schedule, w, sizeof w);
}
