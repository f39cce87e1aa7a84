/// A one-dimensional SAFEARRAY of bytes, the form in which the host takes and gives buffers.
#pragma once

#include "com/Com.h"

#include <cstdint>
#include <memory>
#include <span>

struct SSafeArrayDeleter
{
    void operator()(SAFEARRAY* array) const noexcept { SafeArrayDestroy(array); }
};
using SafeArrayPtr = std::unique_ptr<SAFEARRAY, SSafeArrayDeleter>;

SafeArrayPtr MakeByteArray(std::span<const uint8_t> bytes);

/// The array's bytes; none for a null array or one of another shape.
std::span<uint8_t> BytesOf(SAFEARRAY* array);
