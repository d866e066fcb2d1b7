# Cross-compiles the Windows program with Debian's mingw-w64 (POSIX thread model, for std::thread)
# and runs what it builds under Wine, so that ctest runs the Windows tests on this machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VESTREL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VESTREL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESTREL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VESTREL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VESTREL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: no libstdc++, libgcc or winpthread DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine with one prefix of its own in the build folder, whichever directory a test runs in (a test
# may name another in WINEPREFIX); the wrapper creates it on first use.
set(CMAKE_CROSSCOMPILING_EMULATOR
    env VESTREL_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
