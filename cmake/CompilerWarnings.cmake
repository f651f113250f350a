# SPDX-License-Identifier: MIT
# One interface target carries the warning flags into every target of the project.
add_library(ambrevil_warnings INTERFACE)
target_compile_options(ambrevil_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(AMBREVIL_WARNINGS_AS_ERRORS)
  target_compile_options(ambrevil_warnings INTERFACE -Werror)
endif()
