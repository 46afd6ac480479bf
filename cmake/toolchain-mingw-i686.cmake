# 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VENDRA_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VENDRA_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${VENDRA_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${VENDRA_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${VENDRA_MINGW_PREFIX}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${VENDRA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C99 printf family in place of msvcrt's, so that any printf-style
# formatting behaves as on Linux (truncation, %i flags, return values).
# Doubles in SSE2 registers, not x87 80-bit ones: every product and sum is
# then rounded to 64 bits exactly as on x86-64, so both builds compute, and
# print, the same numbers. The host may call with a 4-byte aligned stack.
set(VENDRA_MINGW_FLAGS "-D__USE_MINGW_ANSI_STDIO=1 -msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "${VENDRA_MINGW_FLAGS}")
set(CMAKE_C_FLAGS_INIT "${VENDRA_MINGW_FLAGS}")
# No libgcc/libstdc++ DLLs beside the binaries.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
