# Cross-compiles the 32-bit Windows program with mingw-w64 (i686).
# The win32 thread model compilers are used explicitly: the posix model links
# winpthreads, which needs functions newer than Windows 95 and NT 4.0.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CAPSMITH_MINGW_PREFIX i686-w64-mingw32)

find_program(CAPSMITH_MINGW_CXX NAMES ${CAPSMITH_MINGW_PREFIX}-g++-win32 ${CAPSMITH_MINGW_PREFIX}-g++ REQUIRED)
find_program(CAPSMITH_MINGW_CC NAMES ${CAPSMITH_MINGW_PREFIX}-gcc-win32 ${CAPSMITH_MINGW_PREFIX}-gcc REQUIRED)
find_program(CAPSMITH_MINGW_RC NAMES ${CAPSMITH_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_C_COMPILER ${CAPSMITH_MINGW_CC})
set(CMAKE_CXX_COMPILER ${CAPSMITH_MINGW_CXX})
set(CMAKE_RC_COMPILER ${CAPSMITH_MINGW_RC})

set(CMAKE_FIND_ROOT_PATH /usr/${CAPSMITH_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The rest of the Windows build (build type, backend, and Wine as the emulator that runs
# the test programs) is the preset "windows" in CMakePresets.json.
