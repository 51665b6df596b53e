# ccache keyed so that a fresh clone in another folder still hits the cache:
# paths are rewritten relative to the source root and the working directory is not hashed.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT QV_NO_CCACHE)
  set(ccache_env
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime,file_macro
    # A precompiled header is hashed through the checksum ccache-launch.sh writes beside it.
    CCACHE_PCH_EXTSUM=1
    QV_CCACHE=${CCACHE_PROGRAM}
    CCACHE_DIR=$ENV{HOME}/.cache/ccache
    # Room for the main, fuzz and sanitizer folders of a few commits at once.
    CCACHE_MAXSIZE=25G)
  set(launcher ${CMAKE_COMMAND} -E env ${ccache_env} ${CMAKE_CURRENT_LIST_DIR}/ccache-launch.sh)
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# Clang's precompiled headers, and the units that use them, matched across clones. CMake
# passes the header paths behind -Xclang, where ccache cannot make them relative to the
# source root, so every unit would hash this clone's folder. Here both go through the driver
# (-include, -include-pch), whose paths ccache rewrites. The header's name ends in .pch, so
# that ccache takes its checksum in place of its bytes wherever a unit lists it, but not in
# the .hxx.pch the driver would pick up on its own for the header being rebuilt. Each folder
# builds its own header (ccache-launch.sh); an object restored from the cache was compiled
# against another folder's header, so clang is told not to check the paths a header
# records: Ninja rebuilds it whenever its inputs change. The header carries the text of what
# it read and no timestamps.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(CMAKE_PCH_EXTENSION .qv.pch)
  set(CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH -Xclang -emit-pch -Xclang -fno-pch-timestamp
    -Xclang -fmodules-embed-all-files -include <PCH_HEADER> -x c++-header)
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -Xclang -fno-validate-pch -include-pch <PCH_FILE>)
endif()
