# Small helpers that keep every layer's and every test folder's build rules alike.
find_package(Threads REQUIRED)

# sm_library(name folder DEPS libs...): one static library from every .cpp of a source folder.
function(sm_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# sm_test_folder(name folder LIBS libs...): one GoogleTest binary from every *_test.cpp of a test folder,
# each test run as its own ctest case so that process-wide state never leaks between tests.
function(sm_test_folder name folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SM_BUILD_DIR=${CMAKE_BINARY_DIR};SM_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
