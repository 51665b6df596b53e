option(QV_BUILD_TESTS "Build the GoogleTest suites" ON)
option(QV_BUILD_BENCH "Build the benchmarks" ON)
option(QV_FUZZ "Instrumented build of the libFuzzer targets only (clang)" OFF)
# The sanitizers of a fuzzing build; "thread" runs the targets that use threads under
# ThreadSanitizer instead (in a build folder of its own).
set(QV_FUZZ_SANITIZERS "address,undefined" CACHE STRING "Sanitizers of the fuzzing build")
option(QV_SANITIZE "Build the app and the tests with AddressSanitizer and UBSan (clang)" OFF)

if(QV_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QV_FUZZ needs clang")
endif()
if(QV_SANITIZE AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QV_SANITIZE needs clang")
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(QV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,${QV_FUZZ_SANITIZERS})
  if(QV_FUZZ_SANITIZERS MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
  add_link_options(-fsanitize=${QV_FUZZ_SANITIZERS})
elseif(QV_SANITIZE)
  # Frame pointers keep the reports' stacks whole without the slow unwinder.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
