# SPDX-License-Identifier: MIT
# Writes the package's copyright file in Debian's machine-readable form from LICENSE, so that the
# license's text and its holders are written in one place:
#   cmake -DLICENSE=LICENSE -DCONTACT="Name <address>" -DSOURCE=URL -DOUTPUT=copyright \
#         -P copyright.cmake
foreach(name IN ITEMS LICENSE CONTACT SOURCE OUTPUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "copyright.cmake: -D${name}=... is missing")
  endif()
endforeach()

file(READ "${LICENSE}" text)
# "Copyright (c) YEARS HOLDERS" names the holders; the license's terms follow it.
if(NOT text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "copyright.cmake: ${LICENSE} has no line 'Copyright (c) YEARS HOLDERS' "
                      "followed by the terms")
endif()
set(holders "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" terms)
# A field's further lines start with a blank; an empty line of the text becomes " .".
string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REGEX REPLACE "\n" "\n " terms "${terms}")

file(WRITE "${OUTPUT}" "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Ambrevil
Upstream-Contact: ${CONTACT}
Source: ${SOURCE}

Files: *
Copyright: ${holders}
License: Expat
 ${terms}
")
