# Stands in for the Windows tests where the cross compiler or Wine is missing:
# skipped on a developer's machine, a failure in CI, which must run them.
cmake_minimum_required(VERSION 3.25)

set(install "apt-get install g++-mingw-w64-i686 wine wine32 (after dpkg --add-architecture i386)")
if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "The Windows tests need the cross compiler and Wine: ${install}")
endif()
message("conv.win32 skipped: the Windows tests need the cross compiler and Wine: ${install}")
