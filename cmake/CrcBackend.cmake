# Picks the library behind the CRC-32 engine and defines the imported target
# slicesum::crc_backend plus the variable SLICESUM_CRC_BACKEND_CHOSEN.

# Cross builds link it in (SLICESUM_LIBDEFLATE_STATIC, set by their
# toolchains), so that the program runs without it beside: under qemu, or
# unpacked from the Windows zip.
find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h)
if(SLICESUM_LIBDEFLATE_STATIC)
  find_library(LIBDEFLATE_LIBRARY NAMES libdeflate.a deflate)
else()
  find_library(LIBDEFLATE_LIBRARY NAMES deflate libdeflate)
endif()

if(SLICESUM_CRC_BACKEND STREQUAL "auto")
  if(LIBDEFLATE_INCLUDE_DIR AND LIBDEFLATE_LIBRARY)
    set(SLICESUM_CRC_BACKEND_CHOSEN libdeflate)
  else()
    set(SLICESUM_CRC_BACKEND_CHOSEN zlib)
  endif()
elseif(SLICESUM_CRC_BACKEND STREQUAL "libdeflate" OR SLICESUM_CRC_BACKEND STREQUAL "zlib")
  set(SLICESUM_CRC_BACKEND_CHOSEN ${SLICESUM_CRC_BACKEND})
else()
  message(FATAL_ERROR "SLICESUM_CRC_BACKEND must be auto, libdeflate or zlib, not '${SLICESUM_CRC_BACKEND}'")
endif()

if(SLICESUM_CRC_BACKEND_CHOSEN STREQUAL "libdeflate")
  if(NOT (LIBDEFLATE_INCLUDE_DIR AND LIBDEFLATE_LIBRARY))
    message(FATAL_ERROR "libdeflate not found (Debian: libdeflate-dev; cross builds: "
                        "scripts/cross-sysroot TARGET)")
  endif()
  add_library(slicesum::crc_backend UNKNOWN IMPORTED)
  set_target_properties(slicesum::crc_backend PROPERTIES
    IMPORTED_LOCATION "${LIBDEFLATE_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${LIBDEFLATE_INCLUDE_DIR}")
else()
  find_package(ZLIB REQUIRED)
  add_library(slicesum::crc_backend ALIAS ZLIB::ZLIB)
endif()

message(STATUS "CRC-32 backend: ${SLICESUM_CRC_BACKEND_CHOSEN}")
