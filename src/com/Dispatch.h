/// `IDispatch` for a dual interface, driven by the type library that is embedded in the module. Any thread may call.
#pragma once

#include "com/Boundary.h"

/// The description of an interface or class in resource TYPELIB 2.
ComPtr<ITypeInfo> TypeInfoOf(REFGUID guid);

/// A part of `ComObject`: answers for `Dual`, for the interfaces it extends (`Bases`) and for `IDispatch`.
template <class Dual, class... Bases>
class Dispatch : public Dual
{
public:
    void* FindInterface(REFIID iid) noexcept
    {
        const bool offered = iid == IID_IDispatch || iid == __uuidof(Dual) || ((iid == __uuidof(Bases)) || ...);
        return offered ? static_cast<Dual*>(this) : nullptr;
    }

    STDMETHODIMP GetTypeInfoCount(UINT* count) noexcept final
    {
        return Get(count, [] { return 1; });
    }

    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) noexcept final
    {
        return Get(info, [&] {
            if (index != 0)
                Throw(DISP_E_BADINDEX);
            return TypeInfoOf(__uuidof(Dual));
        });
    }

    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept final
    {
        return Call([&] { return TypeInfoOf(__uuidof(Dual))->GetIDsOfNames(names, count, ids); });
    }

    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                        EXCEPINFO* exception, UINT* badArgument) noexcept final
    {
        return Call([&] {
            return TypeInfoOf(__uuidof(Dual))
                ->Invoke(static_cast<Dual*>(this), id, flags, parameters, result, exception, badArgument);
        });
    }
};
