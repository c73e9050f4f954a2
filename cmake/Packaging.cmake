# What `cmake --install` puts beside the program: the manual page, with the
# version and date of this build, and the README; for Windows its own page
# and the licence. scripts/package packs the Windows install into a zip; the
# Debian package is built the Debian way, from debian/.
include(GNUInstallDirs)

# The manual's date: SOURCE_DATE_EPOCH's when the build sets one (as
# dpkg-buildpackage does, from debian/changelog), else the date of the newest
# entry of debian/changelog itself, so that two builds of one commit agree.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP SLICESUM_MAN_DATE "%Y-%m-%d" UTC)
else()
  file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog slicesum_trailer REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX MATCH "([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9])" slicesum_date "${slicesum_trailer}")
  set(slicesum_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND slicesum_months "${CMAKE_MATCH_2}" slicesum_month)
  math(EXPR slicesum_month "${slicesum_month} + 1")
  set(slicesum_day ${CMAKE_MATCH_1})
  foreach(part month day)
    string(LENGTH "${slicesum_${part}}" slicesum_length)
    if(slicesum_length EQUAL 1)
      set(slicesum_${part} "0${slicesum_${part}}")
    endif()
  endforeach()
  set(SLICESUM_MAN_DATE "${CMAKE_MATCH_3}-${slicesum_month}-${slicesum_day}")
endif()
set(SLICESUM_MAN_PAGE ${CMAKE_BINARY_DIR}/man/slicesum.1)
configure_file(${PROJECT_SOURCE_DIR}/docs/slicesum.1.in ${SLICESUM_MAN_PAGE} @ONLY)

if(WIN32)
  # The zip's own page and the licence, as Windows tools show text: .txt
  # with CR LF line ends.
  foreach(page "docs/windows.txt:README.txt" "LICENSE:LICENSE.txt")
    string(REPLACE ":" ";" page "${page}")
    list(GET page 0 source)
    list(GET page 1 target)
    file(READ ${PROJECT_SOURCE_DIR}/${source} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    string(REPLACE "VERSION-win64" "${PROJECT_VERSION}-win64" text "${text}")
    file(WRITE ${CMAKE_BINARY_DIR}/windows/${target} "${text}")
    install(FILES ${CMAKE_BINARY_DIR}/windows/${target} DESTINATION .)
  endforeach()
else()
  # Compressed, as Debian and most systems ship manual pages; man reads both.
  find_program(GZIP_COMMAND gzip)
  set(slicesum_man_page ${SLICESUM_MAN_PAGE})
  if(GZIP_COMMAND)
    set(slicesum_man_gz ${SLICESUM_MAN_PAGE}.gz)
    add_custom_command(
      OUTPUT ${slicesum_man_gz}
      COMMAND ${GZIP_COMMAND} -9nkf ${SLICESUM_MAN_PAGE}
      DEPENDS ${SLICESUM_MAN_PAGE}
      COMMENT "Compressing the manual page")
    add_custom_target(man_page ALL DEPENDS ${slicesum_man_gz})
    set(slicesum_man_page ${slicesum_man_gz})
  endif()
  install(FILES ${slicesum_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Debian's package puts its own copyright file beside the README. The
  # README's links lead into docs/, which goes along.
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  file(GLOB slicesum_pages ${PROJECT_SOURCE_DIR}/docs/*.md)
  install(FILES ${slicesum_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
endif()
