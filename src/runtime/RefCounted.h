/// Reference counting for the plug-in's internal objects, and the worker threads that some of them own.
/// References may be taken and released on any thread.
#pragma once

#include "com/ModuleLock.h"
#include "com/ReferenceCount.h"

#include <functional>
#include <utility>

/// An object's own threads do not count as references: when the last user lets go, `FinalRelease` tells them to
/// stop, and the object is deleted when the last of them has ended. So a release never waits for a thread.
class CRefCounted : public CTrackedObject
{
public:
    long AddRef() noexcept { return m_references.Increment(); }
    long Release() noexcept;

    /// Takes a reference unless the last one is already gone.
    bool TryAddRef() noexcept { return m_references.TryIncrement(); }

    /// Runs once the object is whole and owned: the place to start threads and to become a listener.
    virtual void FinalConstruct() {}

protected:
    /// Runs after the last release, also when `FinalConstruct` has failed: the place to stop being a listener and to
    /// wake the threads so that they end. It may run on any thread, the object's own included.
    virtual void FinalRelease() {}

    /// Runs `body` on a new worker thread (see `StartWorkerThread`), during which the object is not deleted.
    void StartThread(std::function<void()> body);

private:
    void DropHolder() noexcept;

    CReferenceCount m_references;
    std::atomic<long> m_holders{1}; // the running threads, and one for all the references together
};

/// A counted pointer to a `CRefCounted` object.
template <class T>
class CRefPtr // NOLINT(cppcoreguidelines-special-member-functions): its one assignment, by value, also moves
{
public:
    CRefPtr() = default;
    CRefPtr(std::nullptr_t) noexcept {}
    explicit CRefPtr(T* object) noexcept : m_object(object)
    {
        if (m_object)
            m_object->AddRef();
    }
    CRefPtr(const CRefPtr& other) noexcept : CRefPtr(other.m_object) {}
    CRefPtr(CRefPtr&& other) noexcept : m_object(other.Detach()) {}
    template <std::derived_from<T> Derived>
    CRefPtr(CRefPtr<Derived> other) noexcept : m_object(other.Detach())
    {
    }
    ~CRefPtr() { Release(); }

    CRefPtr& operator=(CRefPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    /// Takes over a reference that the caller already owns.
    static CRefPtr Adopt(T* object) noexcept
    {
        CRefPtr result;
        result.m_object = object;
        return result;
    }

    /// Lets go of the object; gives the count that is left.
    long Release() noexcept { return m_object ? Detach()->Release() : 0; }
    T* Detach() noexcept { return std::exchange(m_object, nullptr); }

    T* Get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

template <class T, class... Arguments>
CRefPtr<T> MakeRef(Arguments&&... arguments)
{
    auto object = CRefPtr<T>::Adopt(new T(std::forward<Arguments>(arguments)...));
    object->FinalConstruct();
    return object;
}
