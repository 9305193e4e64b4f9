# The 64-bit Windows edition, cross-compiled with Debian's mingw-w64. The -posix compilers: the
# win32 thread model has no std::thread or std::mutex.
#
# TOT_WINDOWS_DEPS names the folder scripts/windows_deps.sh built (SDL2, SDL2_image and FFmpeg
# DLLs with their import libraries); scripts/windows_build.sh passes it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOT_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOT_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOT_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TOT_MINGW_HOST}-windres)

# Handed on to try_compile projects, which see only the toolchain file and the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOT_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${TOT_MINGW_HOST} ${TOT_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (FFmpeg) looks only at the Windows libraries, never at the host's.
if(TOT_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${TOT_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# The C and C++ runtimes and winpthread go into each program: Wine (and Windows) would otherwise
# look for libstdc++-6.dll, libgcc_s_seh-1.dll and libwinpthread-1.dll beside it and end the
# process with code 53 without a word. -static rather than --whole-archive -lwinpthread: that
# would also link winpthread's own version resource into every program, where Windows may find
# it before the program's. The DLLs (SDL2, FFmpeg) are still linked through their import
# libraries, which the build names by path. The main thread gets the 1 MiB stack a Windows
# program has by default (GNU ld would give it 2 MiB).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--stack,1048576")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
