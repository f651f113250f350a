# SPDX-License-Identifier: MIT
# What `cmake --install` puts beside the programs (manual pages, bash completion and, with the
# window, its desktop entry, icons and AppStream metadata) and the Debian package CPack builds
# from the same install tree: `cd build && cpack -G DEB`.
set(AMBREVIL_MAINTAINER "Ambrevil developers <ambrevil@example.org>"
    CACHE STRING "Maintainer named in the Debian package")
set(AMBREVIL_HOMEPAGE "https://ambrevil.example.org"
    CACHE STRING "Home page named in the package and the AppStream metadata (no trailing /)")
set(packaging_source ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_binary ${PROJECT_BINARY_DIR}/packaging)
set(app_id org.example.ambrevil)
file(MAKE_DIRECTORY ${packaging_binary})

# CHANGELOG.md is the one record of the releases: the build writes the metadata's releases and
# the Debian changelog from it, and the date of the release project(VERSION) names dates the
# manual pages (help2man's by SOURCE_DATE_EPOCH, so by the release and not by the build). A
# version the changelog has no release for stops here.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set(changelog_tool ${packaging_source}/changelog.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog} ${changelog_tool})
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${changelog_tool} date ${changelog} ${PROJECT_VERSION}
  OUTPUT_VARIABLE release OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_VARIABLE release_error RESULT_VARIABLE release_status)
if(NOT release_status EQUAL 0)
  message(FATAL_ERROR "${release_error}")
endif()
list(GET release 0 AMBREVIL_RELEASE_DATE)
list(GET release 1 release_epoch)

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
endif()
add_custom_target(ambrevil_man_pages ALL DEPENDS ${man_pages})

# The release notes and the license as the package carries them, written at build time from
# CHANGELOG.md and LICENSE: the metadata's <releases>, the Debian changelog (a version without a
# Debian revision makes the package native, whose changelog is changelog.gz) and the copyright
# file in Debian's machine-readable form.
set(release_files ${packaging_binary}/changelog.gz ${packaging_binary}/copyright)
add_custom_command(
  OUTPUT ${packaging_binary}/changelog.gz
  COMMAND ${Python3_EXECUTABLE} ${changelog_tool} debian ${changelog} ambrevil
          ${AMBREVIL_MAINTAINER} ${packaging_binary}/changelog
  COMMAND ${AMBREVIL_GZIP} -9 -n -f ${packaging_binary}/changelog
  DEPENDS ${changelog} ${changelog_tool}
  COMMENT "Writing the Debian changelog from CHANGELOG.md"
  VERBATIM)
add_custom_command(
  OUTPUT ${packaging_binary}/copyright
  COMMAND ${CMAKE_COMMAND} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
          -DCONTACT=${AMBREVIL_MAINTAINER} -DSOURCE=${AMBREVIL_HOMEPAGE}
          -DOUTPUT=${packaging_binary}/copyright -P ${packaging_source}/copyright.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${packaging_source}/copyright.cmake
  COMMENT "Writing the package's copyright file from LICENSE"
  VERBATIM)
if(AMBREVIL_BUILD_UI)
  add_custom_command(
    OUTPUT ${packaging_binary}/${app_id}.metainfo.xml
    COMMAND ${Python3_EXECUTABLE} ${changelog_tool} appstream ${changelog}
            ${packaging_source}/${app_id}.metainfo.xml.in ${packaging_binary}/${app_id}.metainfo.xml
            AMBREVIL_HOMEPAGE=${AMBREVIL_HOMEPAGE}
    DEPENDS ${changelog} ${changelog_tool} ${packaging_source}/${app_id}.metainfo.xml.in
    COMMENT "Writing the AppStream metadata with the releases of CHANGELOG.md"
    VERBATIM)
  list(APPEND release_files ${packaging_binary}/${app_id}.metainfo.xml)
endif()
add_custom_target(ambrevil_release_files ALL DEPENDS ${release_files})

install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging_binary}/changelog.gz ${packaging_binary}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ambrevil)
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
             COMMAND ${AMBREVIL_APPSTREAMCLI} validate --pedantic --no-net
                     ${packaging_binary}/${app_id}.metainfo.xml)
  endif()
  # Every place the version reaches says project(VERSION). A source of the version is one
  # KIND=PATH more here (packaging/check-version.sh reads it).
  set(version_sources changelog=${changelog} runner=$<TARGET_FILE:ambrevil-sim>
      debian-changelog=${packaging_binary}/changelog.gz
      cpack=${PROJECT_BINARY_DIR}/CPackConfig.cmake)
  if(AMBREVIL_HELP2MAN)
    list(APPEND version_sources man=${packaging_binary}/ambrevil-sim.1.gz)
  endif()
  if(AMBREVIL_BUILD_UI)
    list(APPEND version_sources metainfo=${packaging_binary}/${app_id}.metainfo.xml
         man=${packaging_binary}/ambrevil.1.gz)
  endif()
  # An instrumented module loads only with the sanitizer's runtime preloaded; the version it
  # says is checked in the plain builds.
  if(AMBREVIL_PYTHON_MODULE AND NOT AMBREVIL_SANITIZE)
    list(APPEND version_sources python=${PROJECT_BINARY_DIR}/python)
  endif()
  add_test(NAME packaging.changelog
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/packaging/changelog_test.py)
  add_test(NAME packaging.version
           COMMAND ${packaging_source}/check-version.sh ${PROJECT_VERSION} ${version_sources})
  set_tests_properties(packaging.version PROPERTIES ENVIRONMENT "PYTHON=${Python3_EXECUTABLE}")
  # Every source file carries the license's SPDX line (the files are git's, so only in a clone).
  if(EXISTS ${PROJECT_SOURCE_DIR}/.git)
    add_test(NAME license.spdx_lines COMMAND ${PROJECT_SOURCE_DIR}/tools/spdx.sh --check)
  endif()
  add_test(NAME license.spdx_tool COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/spdx_test.sh
                                          ${PROJECT_SOURCE_DIR}/tools/spdx.sh)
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
