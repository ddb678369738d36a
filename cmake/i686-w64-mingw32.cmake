# Cross-compiles for 32-bit x86 Windows with the mingw-w64 toolchain.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# Programs come from the build machine; nothing else is looked for.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
