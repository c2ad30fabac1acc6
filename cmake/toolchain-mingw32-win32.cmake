# i686 Windows with the win32 thread model: what setup.exe and CXSHLSTB.DLL ship with.
# (The posix model pulls in winpthreads, whose imports Windows 95 and NT 4.0 lack.)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CX_MINGW_PREFIX i686-w64-mingw32)
set(CX_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
