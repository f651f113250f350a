# SPDX-License-Identifier: MIT
# Read by cpack before it builds a package: without dpkg-shlibdeps CPack would quietly build a
# Debian package with no library dependencies, so refuse instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(dpkg_shlibdeps dpkg-shlibdeps)
  if(NOT dpkg_shlibdeps)
    message(FATAL_ERROR "dpkg-shlibdeps not found: install dpkg-dev to build the Debian package")
  endif()
endif()
