# 64-bit Windows, x86_64-w64-mingw32: the win64 build.
set(BRELLAN_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
