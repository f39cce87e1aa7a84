/// The mutex of the rig and the tests, for any thread. It is std::mutex, but for one thing: under MinGW's POSIX
/// threads a mutex that a thread once had to wait for holds an event of the thread runtime's, which std::mutex, whose
/// destructor does nothing there, never gives back. Every recorder, sink and stream that a test ends would then leave
/// an event behind now and then, which the checks that the plug-in leaves no handle would count as the plug-in's.
#pragma once

#include <mutex>

#ifdef _WIN32
#include <pthread.h>
#endif

namespace rig
{
class Mutex : public std::mutex
{
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    Mutex(Mutex&&) = delete;
    Mutex& operator=(Mutex&&) = delete;
#ifdef _WIN32
    ~Mutex()
    {
        pthread_mutex_destroy(native_handle());
    }
#else
    ~Mutex() = default;
#endif
};
} // namespace rig
