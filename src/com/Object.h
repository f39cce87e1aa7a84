/// The base of every COM class. Its arguments are the class's interface map:
///
///     class CoRelay final : public ComObject<Dispatch<IRelay>, EventSource<_IRelayEvents>, CThreadHook>
///
/// A part is an interface, a class with a `FindInterface` of its own, or any other base, which adds no interface.
/// The first part gives the object its identity. Objects are free-threaded.
#pragma once

#include "com/Boundary.h"
#include "com/ModuleLock.h"
#include "com/ReferenceCount.h"

#include <utility>

/// An interface of our own, which has no identifier and cannot be queried for.
template <class Interface>
struct Internal : Interface
{
    void* FindInterface(REFIID) noexcept { return nullptr; }
};

template <class First, class... Parts>
class ComObject : public CTrackedObject, public First, public Parts...
{
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) noexcept override
    {
        if (!object)
            return E_POINTER;
        *object = iid == IID_IUnknown ? Identity() : Find<First>(iid);
        ((*object = *object ? *object : Find<Parts>(iid)), ...);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    STDMETHODIMP_(ULONG) AddRef() noexcept final { return static_cast<ULONG>(m_references.Increment()); }

    STDMETHODIMP_(ULONG) Release() noexcept final
    {
        const long count = m_references.Decrement();
        if (count == 0)
        {
            ::Call([this] { FinalRelease(); });
            delete this;
        }
        return static_cast<ULONG>(count);
    }

    /// Takes a reference unless the last one is already gone.
    virtual bool TryAddRef() noexcept { return m_references.TryIncrement(); } // NOLINT(modernize-use-override)

    IUnknown* Identity() noexcept { return static_cast<First*>(this); }

    /// Runs once the object is whole and owned: the place to become a listener.
    virtual void FinalConstruct() {}

protected:
    /// Runs after the last release while the object is still whole, also when `FinalConstruct` has failed: the place
    /// to stop being a listener. It may run on any thread.
    virtual void FinalRelease() {}

private:
    template <class Part>
    void* Find(REFIID iid) noexcept
    {
        Part* part = this;
        if constexpr (requires { part->FindInterface(iid); })
            return part->FindInterface(iid);
        else if constexpr (std::is_base_of_v<IUnknown, Part>)
            return iid == __uuidof(Part) ? part : nullptr;
        else
            return nullptr;
    }

    CReferenceCount m_references;
};

template <class Class, class... Arguments>
ComPtr<Class> MakeObject(Arguments&&... arguments)
{
    ComPtr<Class> object = Adopt(new Class(std::forward<Arguments>(arguments)...));
    object->FinalConstruct();
    return object;
}
