# The shipped DLL's compiler: the Win32 thread model, so that no POSIX thread runtime is linked into the DLL. That
# runtime keeps a record (a duplicate of the thread's handle and an event) of every host thread that touches it, even
# by throwing an exception, and a DLL that is unloaded can never free them.
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-win32)
