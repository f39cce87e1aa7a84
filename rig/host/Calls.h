/// Calling the plug-in in one line. Whatever fails here throws `std::runtime_error` with the cause.
#pragma once

#include "com/Boundary.h"
#include "com/Strings.h"

#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace rig
{
/// "0x80004005".
std::string ResultText(HRESULT result);

void Require(HRESULT result, std::string_view what = "a call",
             std::source_location where = std::source_location::current());

/// The cause of the exception that is being handled.
std::string CurrentExceptionText();

/// Runs a host's code inside an event. The plug-in ignores what a sink answers, so a failure would pass unseen: it
/// ends the program with its cause.
void RunInsideEvent(const std::function<void()>& body) noexcept;

/// Turn an out argument, and what it owns, into a plain value.
template <class Value>
Value Own(Value value)
{
    return value;
}

template <class Interface>
ComPtr<Interface> Own(Interface* object)
{
    return Adopt(object);
}

inline bool Own(VARIANT_BOOL value)
{
    return value != VARIANT_FALSE;
}

inline std::string Own(BSTR text)
{
    return ToUtf8(_bstr_t(text, false));
}

inline _variant_t Own(VARIANT value)
{
    return {value, false};
}

/// Calls a method whose last parameter is its result, and gives that: `Read(relay, &IRelay::get_Name)`. A text comes
/// as UTF-8, an object as a `ComPtr`, a `VARIANT_BOOL` as `bool`. The object is queried for the method's interface.
template <class Pointer, class Interface, class... Parameters, class... Arguments>
auto Read(const Pointer& object, HRESULT (STDMETHODCALLTYPE Interface::*method)(Parameters...),
          Arguments&&... arguments)
{
    std::remove_pointer_t<std::tuple_element_t<sizeof...(Arguments), std::tuple<Parameters...>>> result{};
    ComPtr<Interface> target;
    Require(object ? object->QueryInterface(IID_PPV_ARGS(target.GetAddressOf())) : E_POINTER, "finding an interface");
    Require((target.Get()->*method)(std::forward<Arguments>(arguments)..., &result), "reading a value");
    return Own(result);
}

/// An item of one of the six device collections; they count from 1.
template <class Collection>
auto ItemOf(const ComPtr<Collection>& collection, long index)
{
    return Read(collection, &Collection::get_Item, _variant_t(index));
}

template <class Collection>
long CountOf(const ComPtr<Collection>& collection)
{
    return Read(collection, &Collection::get_Count);
}

template <class Collection>
auto ItemsOf(const ComPtr<Collection>& collection)
{
    std::vector<decltype(ItemOf(collection, 1))> items;
    for (long index = 1, count = CountOf(collection); index <= count; ++index)
        items.push_back(ItemOf(collection, index));
    return items;
}
} // namespace rig
