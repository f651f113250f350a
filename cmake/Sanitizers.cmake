# SPDX-License-Identifier: MIT
# Sanitizers for the whole build, on request: AddressSanitizer with UndefinedBehaviorSanitizer, or
# ThreadSanitizer for the batch runner's threads. The two cannot share a process.
option(AMBREVIL_SANITIZE_THREAD "Build with ThreadSanitizer (not with AMBREVIL_SANITIZE)" OFF)

if(AMBREVIL_SANITIZE AND AMBREVIL_SANITIZE_THREAD)
  message(FATAL_ERROR "AMBREVIL_SANITIZE and AMBREVIL_SANITIZE_THREAD cannot both be ON: "
                      "AddressSanitizer and ThreadSanitizer do not work in one build")
endif()

if(AMBREVIL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(AMBREVIL_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
