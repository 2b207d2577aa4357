# Cross-builds for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64).
#
# The -posix compilers: the plain x86_64-w64-mingw32-g++ uses the win32
# threading model, whose libstdc++ (GCC 12) has no std::thread or std::mutex.
# Programs and the DLL link libgcc, libstdc++ and winpthread statically, so
# they need no compiler DLLs beside them; the libraries built from Debian's
# sources (scripts/windows-deps.sh) come from the prefix named by
# PLAYQRT_WINDOWS_DEPS, and only from there and the compiler's own folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PLAYQRT_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PLAYQRT_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLAYQRT_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${PLAYQRT_MINGW}-windres)

set(PLAYQRT_WINDOWS_DEPS "$ENV{HOME}/.cache/playqrt/windows-deps/prefix" CACHE PATH
  "Prefix holding the Windows builds of SDL and libsndfile (scripts/windows-deps.sh)")
set(CMAKE_FIND_ROOT_PATH /usr/${PLAYQRT_MINGW} ${PLAYQRT_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the prefix's own .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${PLAYQRT_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# -static takes libgcc, libstdc++ and winpthread from their archives; the
# libraries found by full path (SDL, libsndfile: import libraries) stay DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# SDL's module for CMake would make the program a GUI one (-mwindows) whose
# lines never reach the console; playqrt.exe is a console program that opens
# a window when it needs one.
set(MINGW32_LIBRARY mingw32 -mconsole CACHE STRING "link flags for MinGW")
