/// The parts of `ComObject` for a class that fires events. Events are fired on whichever thread calls `Fire`.
#pragma once

#include "com/ConnectionPoint.h"
#include "com/Dispatch.h"

#include <cstdint>

/// An event argument, which borrows `value`.
template <class Value>
VARIANT EventArgument(Value value)
{
    VARIANT argument{};
    if constexpr (std::is_convertible_v<Value, IDispatch*>)
    {
        argument.vt = VT_DISPATCH;
        argument.pdispVal = value;
    }
    else if constexpr (std::is_same_v<Value, bool>)
    {
        argument.vt = VT_BOOL;
        argument.boolVal = ToVariantBool(value);
    }
    else if constexpr (std::is_same_v<Value, DATE>)
    {
        argument.vt = VT_DATE;
        argument.date = value;
    }
    else if constexpr (std::is_same_v<Value, uint64_t>)
    {
        argument.vt = VT_UI8;
        argument.ullVal = value;
    }
    else
    {
        static_assert(sizeof(Value) == sizeof(LONG), "pass a dispatch pointer, bool, DATE, uint64_t or 32-bit number");
        argument.vt = VT_I4;
        argument.lVal = static_cast<LONG>(value);
    }
    return argument;
}

/// A connection point for each of `Sources`.
template <class... Sources>
class ConnectionPoints : public IConnectionPointContainer
{
public:
    void* FindInterface(REFIID iid) noexcept
    {
        return iid == IID_IConnectionPointContainer ? static_cast<IConnectionPointContainer*>(this) : nullptr;
    }

    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept final
    {
        return FindConnectionPointIn(m_points, iid, point);
    }

    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) noexcept final
    {
        return EnumerateConnectionPoints(m_points, points);
    }

protected:
    /// Fires an event of a dispatch interface. What the sinks answer does not matter.
    template <class Source, class... Values>
    void Fire(DISPID id, Values... values)
    {
        VARIANT arguments[] = {EventArgument(values)...};
        PointOf<Source>().Invoke(id, arguments);
    }

    /// Calls `call` with each sink of an interface that is called through its vtable.
    template <class Source, class Function>
    void ForEachSink(Function&& call)
    {
        PointOf<Source>().ForEachSink([&](IUnknown* sink) { call(*static_cast<Source*>(sink)); });
    }

private:
    template <class Source>
    CConnectionPoint& PointOf()
    {
        static_assert((std::is_same_v<Source, Sources> || ...));
        size_t index = 0;
        (void)((std::is_same_v<Source, Sources> || (++index, false)) || ...);
        return m_points[index];
    }

    CConnectionPoint m_points[sizeof...(Sources)]{{this, __uuidof(Sources)}...};
};

/// `IProvideClassInfo2` from the embedded type library; `DefaultSource` is void for a class without events.
template <class DefaultSource = void>
class ClassInfo : public IProvideClassInfo2
{
public:
    void* FindInterface(REFIID iid) noexcept
    {
        const bool offered = iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2;
        return offered ? static_cast<IProvideClassInfo2*>(this) : nullptr;
    }

    STDMETHODIMP GetClassInfo(ITypeInfo** info) noexcept final
    {
        return Get(info, [&] { return TypeInfoOf(ClassId()); });
    }

    STDMETHODIMP GetGUID(DWORD kind, GUID* guid) noexcept final
    {
        return Get(guid, [&]() -> GUID {
            if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID)
                Throw(E_INVALIDARG);
            if constexpr (std::is_void_v<DefaultSource>)
                Throw(E_FAIL);
            else
                return __uuidof(DefaultSource);
        });
    }

protected:
    virtual const CLSID& ClassId() const = 0;
};

/// Connection points together with the class information by which a late-bound host finds them.
template <class DefaultSource, class... OtherSources>
class EventSource : public ConnectionPoints<DefaultSource, OtherSources...>, public ClassInfo<DefaultSource>
{
public:
    void* FindInterface(REFIID iid) noexcept
    {
        void* points = ConnectionPoints<DefaultSource, OtherSources...>::FindInterface(iid);
        return points ? points : ClassInfo<DefaultSource>::FindInterface(iid);
    }
};
