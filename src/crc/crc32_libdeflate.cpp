// CRC-32 from libdeflate, which picks a carry-less-multiply path at run time.
#include <libdeflate.h>

#include "crc/crc32_backend.h"

uint32_t Crc32Extend(uint32_t crc, const void* data, uint32_t count) {
  return libdeflate_crc32(crc, data, count);
}
