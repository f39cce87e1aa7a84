set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# Through a script that names the exit status of a test program that ends without printing anything.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-test)

# Response files would hide the include folders from ccache and clang-tidy.
set(CMAKE_CXX_USE_RESPONSE_FILE_FOR_INCLUDES OFF)
