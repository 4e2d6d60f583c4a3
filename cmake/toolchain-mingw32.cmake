# 32-bit Windows, i686-w64-mingw32: the win32 build.
set(BRELLAN_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
