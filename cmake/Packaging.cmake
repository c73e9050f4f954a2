# What `cmake --install` puts beside the program, and the packages CPack makes
# of it (scripts/package): a Debian package here, a zip for Windows. The
# version is the project's.
include(GNUInstallDirs)

if(WIN32)
  install(FILES README.md DESTINATION .)
else()
  # Compressed, as Debian and most systems ship manual pages; man reads both.
  find_program(GZIP_COMMAND gzip)
  set(slicesum_man_page ${PROJECT_SOURCE_DIR}/docs/slicesum.1)
  if(GZIP_COMMAND)
    set(slicesum_man_gz ${CMAKE_BINARY_DIR}/man/slicesum.1.gz)
    add_custom_command(
      OUTPUT ${slicesum_man_gz}
      COMMAND ${CMAKE_COMMAND} -E copy ${slicesum_man_page} ${CMAKE_BINARY_DIR}/man/slicesum.1
      COMMAND ${GZIP_COMMAND} -9nf ${CMAKE_BINARY_DIR}/man/slicesum.1
      DEPENDS ${slicesum_man_page}
      COMMENT "Compressing the manual page")
    add_custom_target(man_page ALL DEPENDS ${slicesum_man_gz})
    set(slicesum_man_page ${slicesum_man_gz})
  endif()
  install(FILES ${slicesum_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(SLICESUM_PACKAGE_MAINTAINER "slicesum developers <slicesum@example.org>" CACHE STRING
    "The maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME slicesum)
set(CPACK_PACKAGE_VENDOR "slicesum developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CRC-32, MD5 and SHA-1 of each consecutive part of a file")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/dist/;/\\\\.git/")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME slicesum-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME slicesum-${PROJECT_VERSION}-win32)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  # slicesum_<version>_<architecture>.deb
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SLICESUM_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
  # Below the summary, which CPack puts first.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "slicesum cuts one file into consecutive parts of the given byte sizes, plus
whatever remains, and prints the length, CRC-32, MD5 and SHA-1 of every part
as a table. It reads the file once, front to back, so pieces of disk images,
split archives and downloads of many gigabytes can be checked against each
other in one pass.")
endif()

include(CPack)
