// The CRC engine interface the driver uses: create once, extend a caller-held
// running value over buffers, release. Only CRC-32/ISO-HDLC is provided.
#ifndef SLICESUM_CRC_CRCUTIL_INTERFACE_H
#define SLICESUM_CRC_CRCUTIL_INTERFACE_H

#include <cstdint>

namespace crcutil_interface {

class CRC {
 public:
  // Returns an engine for the reflected polynomial 0xEDB88320 of degree 32
  // with pre- and post-conditioning, no rolling window and no CRC32
  // instruction (CRC-32/ISO-HDLC), and a null pointer for any other set or
  // when its memory cannot be had.
  // When allocated_memory is given it receives the address of the block
  // that create allocated.
  static CRC* Create(uint64_t poly_lo, uint64_t poly_hi, uint32_t degree, bool canonical,
                     uint64_t roll_start_value_lo, uint64_t roll_start_value_hi,
                     uint32_t roll_window_bytes, bool use_crc32_instruction,
                     const void** allocated_memory);

  // Continues the CRC in *lo over count bytes (0 leaves it unchanged); from a
  // start value of 0 the result is the CRC of the bytes. hi is for CRCs wider
  // than 64 bits and is left alone.
  virtual void Extend(const void* data, uint32_t count, uint64_t* lo,
                      uint64_t* hi = nullptr) const = 0;

  // Frees the engine and everything create allocated for it.
  virtual void Release() = 0;

 protected:
  CRC() = default;
  // Not virtual: an engine ends through Release, never through delete.
  ~CRC() = default;
  CRC(const CRC&) = delete;
  CRC& operator=(const CRC&) = delete;
};

}  // namespace crcutil_interface

// The engine this program uses, CRC-32/ISO-HDLC, created with the nine values
// the kit takes for it (the reflected polynomial 0xEDB88320 of degree 32,
// pre- and post-conditioned, no rolling window, no CRC32 instruction, no
// report of its memory); a null pointer when its memory cannot be had.
crcutil_interface::CRC* CreateCrc32Engine();

#endif
