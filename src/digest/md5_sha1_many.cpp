// The portable lane kernel: many messages one after another, each through
// the fused update of the active kernel (its CRC-32 too, where that kernel
// folds it), as the driver's pass would hash them. The vector lane kernels are held to it.
#include "digest/internal.h"
#include "digest/kernels.h"
#include "digest/md5_sha1.h"

void Md5Sha1HashManyPortable(const Md5Sha1Message* messages, int count, Md5Sha1Digests* digests) {
  for (int i = 0; i < count; ++i) {
    Md5Context md5;
    Sha1Context sha1;
    Md5Init(&md5);
    Sha1Init(&sha1);
    digests[i].crc32 = 0;
    digests[i].crc32_length =
        Md5Sha1Crc32Update(&md5, &sha1, &digests[i].crc32, messages[i].data, messages[i].length);
    Md5Final(digests[i].md5, &md5);
    Sha1Final(digests[i].sha1, &sha1);
  }
}
