# Fails unless the newest entry of debian/changelog has the project's version.
# Usage: cmake -DVERSION=X.Y.Z -DCHANGELOG=path -P changelog_version_test.cmake
file(STRINGS ${CHANGELOG} first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^slicesum \\(([^)]+)\\) ")
  message(FATAL_ERROR "no version in the first line of ${CHANGELOG}: ${first_line}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "debian/changelog says ${CMAKE_MATCH_1}, project() says ${VERSION}")
endif()
