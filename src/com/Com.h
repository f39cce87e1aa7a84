/// The platform's COM vocabulary in the form that the whole project uses it.
#pragma once

// Winsock must come before everything that pulls in windows.h.
#include <winsock2.h>

#include <comdef.h>
#include <ocidl.h>
#include <wrl/client.h>

#include <source_location>

using Microsoft::WRL::ComPtr;

/// A failure that knows where it was raised, so that the boundary can say so in the log.
class ComFailure : public _com_error
{
public:
    ComFailure(HRESULT result, std::source_location where) : _com_error(result), m_where(where) {}

    const std::source_location& Where() const noexcept { return m_where; }

private:
    std::source_location m_where;
};

/// Fails the current operation; the boundary turns the exception into `result` again.
[[noreturn]] inline void Throw(HRESULT result, std::source_location where = std::source_location::current())
{
    throw ComFailure(result, where);
}

inline void Check(HRESULT result, std::source_location where = std::source_location::current())
{
    if (FAILED(result))
        Throw(result, where);
}

constexpr VARIANT_BOOL ToVariantBool(bool value)
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

/// Asks `object` for an interface that it must have.
template <class Interface, class Object>
ComPtr<Interface> Query(Object* object, std::source_location where = std::source_location::current())
{
    if (!object)
        Throw(E_POINTER, where);
    ComPtr<Interface> result;
    Check(object->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(result.GetAddressOf())), where);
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
