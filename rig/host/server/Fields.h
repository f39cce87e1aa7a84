/// The bodies of the setters and getters that only move a field.
#pragma once

#include "com/Boundary.h"

namespace rig
{
template <class Field, class Value>
HRESULT Store(Field& field, const Value& value) noexcept
{
    return Call([&] { field = value; });
}

template <class Out, class Field>
HRESULT Load(Out* out, const Field& field) noexcept
{
    return Get(out, [&] { return field; });
}
} // namespace rig
