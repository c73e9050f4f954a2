// The one engine behind crcutil_interface::CRC: a thin wrapper over the
// backend library's CRC-32, which keeps no state of its own.
#include "crc/crcutil_interface.h"

#include <cstdlib>
#include <new>

#include "crc/crc32_backend.h"

namespace crcutil_interface {
namespace {

class Crc32IsoHdlc final : public CRC {
 public:
  void Extend(const void* data, uint32_t count, uint64_t* lo, uint64_t* /*hi*/) const override {
    *lo = Crc32Extend(static_cast<uint32_t>(*lo), data, count);
  }

  void Release() override {
    this->~Crc32IsoHdlc();
    std::free(this);
  }
};

}  // namespace

CRC* CRC::Create(uint64_t poly_lo, uint64_t poly_hi, uint32_t degree, bool canonical,
                 uint64_t roll_start_value_lo, uint64_t roll_start_value_hi,
                 uint32_t roll_window_bytes, bool use_crc32_instruction,
                 const void** allocated_memory) {
  const bool is_crc32_iso_hdlc = poly_lo == 0xEDB88320u && poly_hi == 0 && degree == 32 &&
                                 canonical && roll_start_value_lo == 0 &&
                                 roll_start_value_hi == 0 && roll_window_bytes == 0 &&
                                 !use_crc32_instruction;
  if (!is_crc32_iso_hdlc) return nullptr;

  // malloc, which cannot throw: even the nothrow new runs the C++ runtime's
  // throwing allocator inside, and that ends the program when memory is so
  // short that not even the exception can be made.
  void* memory = std::malloc(sizeof(Crc32IsoHdlc));
  if (memory == nullptr) return nullptr;
  CRC* engine = new (memory) Crc32IsoHdlc;
  if (allocated_memory != nullptr) *allocated_memory = engine;
  return engine;
}

}  // namespace crcutil_interface

crcutil_interface::CRC* CreateCrc32Engine() {
  return crcutil_interface::CRC::Create(0xEDB88320, 0, 32, true, 0, 0, 0, false, nullptr);
}
