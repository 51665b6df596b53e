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
  # Instrumented code compiles at about twice the cost; -O1 takes a little of that back and
  # still finds what -O2 finds.
  foreach(lang C CXX)
    string(REPLACE "-O2" "-O1" CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
endif()

# Line tables are all that backtraces and sanitizer reports need, and full debug info makes
# the test binaries most of a build folder's size. One default for every build, a session's
# and CI's alike, so that a fresh clone of a commit built here hits the cache for every unit;
# -DQV_DEBUG_INFO=full asks for full debug info in a folder of one's own.
set(qv_debug_default lines)
set(QV_DEBUG_INFO ${qv_debug_default} CACHE STRING "Debug info of optimised builds: full or lines")
if(QV_DEBUG_INFO STREQUAL "lines")
  foreach(lang C CXX)
    string(REPLACE "-g" "-gline-tables-only" CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    foreach(lang C CXX)
      string(REPLACE "-gline-tables-only" "-g1" CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
    endforeach()
  endif()
endif()

# lld links the large test binaries in a fraction of the time and memory of the default linker.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  find_program(QV_LLD ld.lld)
  if(QV_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
# Links are memory- and disk-heavy and gain little from running side by side with compiles.
set_property(GLOBAL APPEND PROPERTY JOB_POOLS qv_link=2)
set(CMAKE_JOB_POOL_LINK qv_link)
