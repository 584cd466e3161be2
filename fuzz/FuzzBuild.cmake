# FuzzBuild.cmake --- the FUZZ option: libFuzzer targets for the parsers, built by clang.
#
# Configure a tree of its own: CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DFUZZ=ON -DSM_BUILD_TESTS=OFF
# Every library is then built with the fuzzer's coverage instrumentation and the address and undefined-behaviour
# sanitizers, so that what the fuzzer finds in them is reported where it happens.
option(FUZZ "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)
if(FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "FUZZ=ON needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR} ${CMAKE_BINARY_DIR}/fuzz)
endif()
