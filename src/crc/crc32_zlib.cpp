// CRC-32 from zlib, for platforms without libdeflate.
#include <zlib.h>

#include "crc/crc32_backend.h"

uint32_t Crc32Extend(uint32_t crc, const void* data, uint32_t count) {
  return static_cast<uint32_t>(crc32(crc, static_cast<const Bytef*>(data), count));
}
