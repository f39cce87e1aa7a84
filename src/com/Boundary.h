/// The one place where an exception becomes an HRESULT. Every COM method's body runs inside `Call` or `Get`.
#pragma once

#include "com/Com.h"

#include <type_traits>

/// The HRESULT of the exception that is being handled.
HRESULT ResultOfCurrentException() noexcept;

/// Runs `body`, which returns an HRESULT, or nothing for `S_OK`.
template <class Body>
HRESULT Call(Body&& body) noexcept
{
    try
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Body>>)
        {
            body();
            return S_OK;
        }
        else
            return body();
    }
    catch (...)
    {
        return ResultOfCurrentException();
    }
}

template <class Out, class Value>
void HandOut(Out* out, const Value& value)
{
    *out = static_cast<Out>(value);
}

template <class Interface, class Object>
void HandOut(Interface** out, ComPtr<Object> object)
{
    *out = object.Detach();
}

inline void HandOut(BSTR* out, const _bstr_t& text)
{
    *out = text.copy();
}

inline void HandOut(VARIANT* out, const _variant_t& value)
{
    *out = _variant_t(value).Detach();
}

inline void HandOut(VARIANT_BOOL* out, bool value)
{
    *out = ToVariantBool(value);
}

/// A getter: checks and clears `out`, then hands out what `read` returns. A `ComPtr` gives its reference, a
/// `_bstr_t` a copy, a `bool` a `VARIANT_BOOL`.
template <class Out, class Read>
HRESULT Get(Out* out, Read&& read) noexcept
{
    if (!out)
        return E_POINTER;
    *out = Out{};
    return Call([&] { HandOut(out, read()); });
}

/// A getter that the plug-in does not offer.
template <class Out>
HRESULT NotImplemented(Out* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = Out{};
    return E_NOTIMPL;
}
