option(QV_BUILD_TESTS "Build the GoogleTest suites" ON)
option(QV_BUILD_BENCH "Build the benchmarks" ON)
option(QV_FUZZ "Instrumented build of the libFuzzer targets only (clang)" OFF)

if(QV_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QV_FUZZ needs clang")
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(QV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
