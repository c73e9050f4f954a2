// The one function each CRC-32 backend file provides.
#ifndef SLICESUM_CRC_CRC32_BACKEND_H
#define SLICESUM_CRC_CRC32_BACKEND_H

#include <cstdint>

// The backend library's CRC-32/ISO-HDLC of count bytes, continued from crc
// (0 to start).
uint32_t Crc32Extend(uint32_t crc, const void* data, uint32_t count);

#endif
