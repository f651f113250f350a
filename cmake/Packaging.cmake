# What `cmake --install` puts beside the programs (manual pages, bash completion and, with the
# window, its desktop entry, icons and AppStream metadata) and the Debian package CPack builds
# from the same install tree: `cd build && cpack -G DEB`.
set(AMBREVIL_MAINTAINER "Ambrevil developers <ambrevil@example.org>"
    CACHE STRING "Maintainer named in the Debian package")
set(AMBREVIL_HOMEPAGE "https://ambrevil.example.org"
    CACHE STRING "Home page named in the package and the AppStream metadata (no trailing /)")
# The date of the release project(VERSION) names; it dates the metadata and the manual pages.
set(AMBREVIL_RELEASE_DATE "2026-12-16")

set(packaging_source ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_binary ${PROJECT_BINARY_DIR}/packaging)
set(app_id org.example.Ambrevil)
file(MAKE_DIRECTORY ${packaging_binary})

# The release date as seconds since 1970, so that help2man dates its page by the release and not
# by the build (days from the civil date, for the proleptic Gregorian calendar).
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" date_parts "${AMBREVIL_RELEASE_DATE}")
if(NOT date_parts)
  message(FATAL_ERROR "AMBREVIL_RELEASE_DATE must read YYYY-MM-DD, not '${AMBREVIL_RELEASE_DATE}'")
endif()
math(EXPR year "${CMAKE_MATCH_1}")
math(EXPR month "${CMAKE_MATCH_2}")
math(EXPR day "${CMAKE_MATCH_3}")
if(month LESS_EQUAL 2)
  math(EXPR year "${year} - 1")
  math(EXPR month "${month} + 9")
else()
  math(EXPR month "${month} - 3")
endif()
math(EXPR release_epoch "(${year} / 400 * 146097 + (${year} % 400) * 365 + (${year} % 400) / 4 \
  - (${year} % 400) / 100 + (153 * ${month} + 2) / 5 + ${day} - 1 - 719468) * 86400")

# Manual pages, compressed as Debian ships them (-n: no name or time stamp inside the archive).
find_program(AMBREVIL_GZIP gzip REQUIRED)
find_program(AMBREVIL_HELP2MAN help2man)
set(man_pages)
if(AMBREVIL_HELP2MAN)
  add_custom_command(
    OUTPUT ${packaging_binary}/ambrevil-sim.1.gz
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${release_epoch} ${AMBREVIL_HELP2MAN}
            --no-info "--name=run Ambrevil's foraging worlds without a window"
            --include=${packaging_source}/ambrevil-sim.h2m
            --output=${packaging_binary}/ambrevil-sim.1 $<TARGET_FILE:ambrevil-sim>
    COMMAND ${AMBREVIL_GZIP} -9 -n -f ${packaging_binary}/ambrevil-sim.1
    DEPENDS ambrevil-sim ${packaging_source}/ambrevil-sim.h2m
    COMMENT "Writing the manual page of ambrevil-sim from its --help"
    VERBATIM)
  list(APPEND man_pages ${packaging_binary}/ambrevil-sim.1.gz)
else()
  message(WARNING "help2man not found (Debian: help2man): ambrevil-sim's manual page is left out "
                  "of the install and the package")
endif()
if(AMBREVIL_BUILD_UI)
  configure_file(${packaging_source}/ambrevil.1.in ${packaging_binary}/ambrevil.1 @ONLY)
  add_custom_command(
    OUTPUT ${packaging_binary}/ambrevil.1.gz
    COMMAND ${AMBREVIL_GZIP} -9 -n -k -f ${packaging_binary}/ambrevil.1
    DEPENDS ${packaging_binary}/ambrevil.1
    COMMENT "Compressing the manual page of ambrevil"
    VERBATIM)
  list(APPEND man_pages ${packaging_binary}/ambrevil.1.gz)
  configure_file(${packaging_source}/${app_id}.metainfo.xml.in
                 ${packaging_binary}/${app_id}.metainfo.xml @ONLY)
endif()
add_custom_target(ambrevil_man_pages ALL DEPENDS ${man_pages})

install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging_source}/ambrevil-sim.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ambrevil-sim)
if(AMBREVIL_BUILD_UI)
  install(FILES ${packaging_source}/${app_id}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${packaging_binary}/${app_id}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${packaging_source}/${app_id}.svg DESTINATION ${icons}/scalable/apps)
  foreach(size IN ITEMS 16 32 48 64 128 256)
    install(FILES ${packaging_source}/icons/${size}x${size}/${app_id}.png
            DESTINATION ${icons}/${size}x${size}/apps)
  endforeach()
endif()

if(AMBREVIL_BUILD_TESTS)
  add_test(NAME packaging.bash_completion
           COMMAND ${packaging_source}/check-completion.sh $<TARGET_FILE:ambrevil-sim>
                   ${packaging_source}/ambrevil-sim.bash-completion)
  find_program(AMBREVIL_DESKTOP_FILE_VALIDATE desktop-file-validate)
  find_program(AMBREVIL_APPSTREAMCLI appstreamcli)
  if(AMBREVIL_BUILD_UI AND AMBREVIL_DESKTOP_FILE_VALIDATE)
    add_test(NAME packaging.desktop_entry
             COMMAND ${AMBREVIL_DESKTOP_FILE_VALIDATE} ${packaging_source}/${app_id}.desktop)
  endif()
  if(AMBREVIL_BUILD_UI AND AMBREVIL_APPSTREAMCLI)
    add_test(NAME packaging.appstream_metadata
             COMMAND ${AMBREVIL_APPSTREAMCLI} validate --no-net
                     ${packaging_binary}/${app_id}.metainfo.xml)
  endif()
endif()

# The Debian package: ambrevil_<version>_<arch>.deb, its library dependencies found by
# dpkg-shlibdeps (dpkg-dev), binaries stripped as Debian ships them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ambrevil)
set(CPACK_PACKAGE_VENDOR "Ambrevil developers")
set(CPACK_PACKAGE_CONTACT "${AMBREVIL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "agents that forage on a grid by the chemical they leave")
set(CPACK_PACKAGE_DESCRIPTION
    "Ambrevil simulates agents on a wrapped grid that steer by a chemical
they leave on the cells, as ants do when they forage: trails form,
merge and fade. The window program, ambrevil, runs the world
continuously; ambrevil-sim runs the same worlds headless, in batches,
and writes pictures, counts per step and the whole state.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${AMBREVIL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${AMBREVIL_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(AMBREVIL_BUILD_UI)
  # Loaded at run time, so dpkg-shlibdeps cannot see it: without a platform plugin the window
  # does not open, and Qt's libraries only recommend it.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wine")
endif()
set(CPACK_PROJECT_CONFIG_FILE ${packaging_source}/cpack-checks.cmake)
include(CPack)
