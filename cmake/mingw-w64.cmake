# Cross build for 64-bit Windows with mingw-w64 (the posix threads flavour, which std::thread
# and std::mutex need). Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TS_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TS_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime goes into each .exe (libgcc, libstdc++ and winpthread), so a program runs without
# DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows programs run under Wine here; test discovery runs them the same way.
find_program(TS_WINE wine)
if(TS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TS_WINE})
endif()
