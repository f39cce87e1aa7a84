/// The one place where an exception becomes an HRESULT. Every COM method's body runs inside `Call` or `Get`.
#pragma once

#include "com/Com.h"

#include <type_traits>

/// The HRESULT of the exception that is being handled.
HRESULT ResultOfCurrentException() noexcept;

/// A failure that reached the boundary: where it was raised, or for an exception that does not say, the boundary's
/// own caller.
struct SFailureInfo
{
    HRESULT result = S_OK;
    std::source_location where;
};

/// Told of every failure that reaches the boundary; it must cost nearly nothing while it has nowhere to write.
using FailureLogger = void (*)(const SFailureInfo& failure) noexcept;

/// The log sets it; until then failures are only returned.
void SetFailureLogger(FailureLogger logger) noexcept;

/// `ResultOfCurrentException`, after telling the failure logger.
HRESULT ReportCurrentException(std::source_location boundary) noexcept;

/// Runs `body`, which returns an HRESULT, or nothing for `S_OK`.
template <class Body>
HRESULT Call(Body&& body, std::source_location where = std::source_location::current()) noexcept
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
        return ReportCurrentException(where);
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
HRESULT Get(Out* out, Read&& read, std::source_location where = std::source_location::current()) noexcept
{
    if (!out)
        return E_POINTER;
    *out = Out{};
    return Call([&] { HandOut(out, read()); }, where);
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
