/// The platform's COM vocabulary in the form that the whole project uses it.
#pragma once

// Winsock must come before everything that pulls in windows.h.
#include <winsock2.h>

#include <comdef.h>
#include <ocidl.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

/// Fails the current operation; the boundary turns the exception into `result` again.
[[noreturn]] inline void Throw(HRESULT result)
{
    throw _com_error(result);
}

inline void Check(HRESULT result)
{
    if (FAILED(result))
        Throw(result);
}

constexpr VARIANT_BOOL ToVariantBool(bool value)
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

/// Asks `object` for an interface that it must have.
template <class Interface, class Object>
ComPtr<Interface> Query(Object* object)
{
    if (!object)
        Throw(E_POINTER);
    ComPtr<Interface> result;
    Check(object->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(result.GetAddressOf())));
    return result;
}

/// Takes over a reference that the caller already owns.
template <class Interface>
ComPtr<Interface> Adopt(Interface* object)
{
    ComPtr<Interface> result;
    *result.GetAddressOf() = object;
    return result;
}
