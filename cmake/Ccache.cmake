# ccache keyed so that a fresh clone in another folder still hits the cache:
# paths are rewritten relative to the source root and the working directory is not hashed.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT QV_NO_CCACHE)
  set(ccache_env
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime,file_macro
    CCACHE_DIR=$ENV{HOME}/.cache/ccache
    # Room for the main, fuzz and sanitizer folders of a few commits at once.
    CCACHE_MAXSIZE=25G)
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${ccache_env} ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${ccache_env} ${CCACHE_PROGRAM})
endif()

# Clang's precompiled headers, cached from one clone and used in another. CMake passes the
# header paths behind -Xclang, where ccache cannot make them relative to the source root, so
# every unit would hash this clone's folder. Here both go through the driver (-include,
# -include-pch), whose paths ccache rewrites; the header gets an extension of its own so
# that the driver never mistakes the one being rebuilt for an input. A header restored from
# the cache records the first clone's paths, so clang is told not to check them: ccache has
# matched its content already, and Ninja rebuilds it whenever its inputs change. The header
# carries the text of what it read, since the first clone's copies may be gone, and no
# timestamps, which a restored header would never match.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(CMAKE_PCH_EXTENSION .hpch)
  set(CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH -Xclang -emit-pch -Xclang -fno-pch-timestamp
    -Xclang -fmodules-embed-all-files -include <PCH_HEADER> -x c++-header)
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -Xclang -fno-validate-pch -include-pch <PCH_FILE>)
endif()
