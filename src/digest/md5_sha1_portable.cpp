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

// MD5's group of four steps on the kernel's own variables.
#define MD5_Q(f, k0, s0, t0, k1, s1, t1, k2, s2, t2, k3, s3, t3) \
  MD5_FOUR_STEPS(f, ma, mb, mc, md, p, k0, s0, t0, k1, s1, t1, k2, s2, t2, k3, s3, t3)
// SHA-1's group of five steps, t to t + 4.
#define SHA1_GROUP(f, k, t) SHA1_FIVE_STEPS(f, k, sa, sb, sc, sd, se, w, t)

void Md5Sha1BlocksPortable(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                           uint32_t blocks) {
  uint32_t ma = md5_state[0];
  uint32_t mb = md5_state[1];
  uint32_t mc = md5_state[2];
  uint32_t md = md5_state[3];
  uint32_t sa = sha1_state[0];
  uint32_t sb = sha1_state[1];
  uint32_t sc = sha1_state[2];
  uint32_t sd = sha1_state[3];
  uint32_t se = sha1_state[4];
  // The schedule window in local storage, which the compiler may keep
  // closer than the shared one; it is copied out once, at the end.
  uint32_t w[16];

  for (const uint8_t* p = data; blocks != 0; --blocks, p += 64) {
    for (int k = 0; k < 16; ++k) w[k] = sha1_steps::LoadBe32(p + 4 * k);
    const uint32_t md5_in[4] = {ma, mb, mc, md};
    const uint32_t sha1_in[5] = {sa, sb, sc, sd, se};

    MD5_GROUP_0(MD5_Q);
    SHA1_GROUP(SHA1_F1, 0x5a827999, 0);
    MD5_GROUP_1(MD5_Q);
    SHA1_GROUP(SHA1_F1, 0x5a827999, 5);
    MD5_GROUP_2(MD5_Q);
    SHA1_GROUP(SHA1_F1, 0x5a827999, 10);
    MD5_GROUP_3(MD5_Q);
    SHA1_GROUP(SHA1_F1, 0x5a827999, 15);
    MD5_GROUP_4(MD5_Q);
    SHA1_GROUP(SHA1_F2, 0x6ed9eba1, 20);
    MD5_GROUP_5(MD5_Q);
    SHA1_GROUP(SHA1_F2, 0x6ed9eba1, 25);
    MD5_GROUP_6(MD5_Q);
    SHA1_GROUP(SHA1_F2, 0x6ed9eba1, 30);
    MD5_GROUP_7(MD5_Q);
    SHA1_GROUP(SHA1_F2, 0x6ed9eba1, 35);
    MD5_GROUP_8(MD5_Q);
    SHA1_GROUP(SHA1_F3, 0x8f1bbcdc, 40);
    MD5_GROUP_9(MD5_Q);
    SHA1_GROUP(SHA1_F3, 0x8f1bbcdc, 45);
    MD5_GROUP_10(MD5_Q);
    SHA1_GROUP(SHA1_F3, 0x8f1bbcdc, 50);
    MD5_GROUP_11(MD5_Q);
    SHA1_GROUP(SHA1_F3, 0x8f1bbcdc, 55);
    MD5_GROUP_12(MD5_Q);
    SHA1_GROUP(SHA1_F2, 0xca62c1d6, 60);
    MD5_GROUP_13(MD5_Q);
    SHA1_GROUP(SHA1_F2, 0xca62c1d6, 65);
    MD5_GROUP_14(MD5_Q);
    SHA1_GROUP(SHA1_F2, 0xca62c1d6, 70);
    MD5_GROUP_15(MD5_Q);
    SHA1_GROUP(SHA1_F2, 0xca62c1d6, 75);

    ma += md5_in[0];
    mb += md5_in[1];
    mc += md5_in[2];
    md += md5_in[3];
    sa += sha1_in[0];
    sb += sha1_in[1];
    sc += sha1_in[2];
    sd += sha1_in[3];
    se += sha1_in[4];
  }

  md5_state[0] = ma;
  md5_state[1] = mb;
  md5_state[2] = mc;
  md5_state[3] = md;
  sha1_state[0] = sa;
  sha1_state[1] = sb;
  sha1_state[2] = sc;
  sha1_state[3] = sd;
  sha1_state[4] = se;
  std::memcpy(sha1_schedule, w, sizeof w);
}
