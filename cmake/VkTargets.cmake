# Per-target settings shared by every library, program and test of the project.

add_library(vk_options INTERFACE)
target_compile_options(vk_options INTERFACE -Wall -Wextra)
target_include_directories(vk_options INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
if(VK_SANITIZE)
  target_compile_options(vk_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
                                              -fno-omit-frame-pointer)
  target_link_options(vk_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(VK_TSAN)
  target_compile_options(vk_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vk_options INTERFACE -fsanitize=thread)
endif()
# Fuzz builds instrument every library for coverage, so the fuzzers can steer through the code
# they call; only the fuzz targets themselves link libFuzzer's driver (-fsanitize=fuzzer).
if(VK_FUZZ)
  target_compile_options(vk_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Tests that start one of our programs themselves (a child process, a script) run it through
# this command: in a cross build the emulator (qemu-user, see toolchain-arm64.cmake), natively
# empty. CTest itself prefixes it only to the test programs it starts. Scripts get it as the
# environment variable VK_TEST_EMULATOR, C++ tests as the macro of the same name (tests/support).
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " VK_TEST_EMULATOR)
set(VK_TEST_ENVIRONMENT "VK_TEST_EMULATOR=${VK_TEST_EMULATOR}")

# vk_add_test(NAME SOURCES file... LIBS target...): one GoogleTest executable, its cases registered with CTest.
# Each property given to gtest_discover_tests holds one value only (a list is split into
# separate arguments of set_tests_properties), hence one variable per property. A case that
# calls GTEST_SKIP exits 0 like a pass; the skip regex makes CTest list it as Skipped instead.
function(vk_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE vk_options ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "VK_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
                                  ENVIRONMENT_MODIFICATION "VK_BINARY_DIR=set:${CMAKE_BINARY_DIR}"
                                  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()
