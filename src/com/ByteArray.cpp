/*
 * Builds a SAFEARRAY from a copy of the bytes, and shows an array's own memory as a span that is
 * valid only while the array lives.
 */
#include "com/ByteArray.h"

#include <algorithm>

SafeArrayPtr MakeByteArray(std::span<const uint8_t> bytes)
{
    SafeArrayPtr array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size())));
    if (!array)
        Throw(E_OUTOFMEMORY);
    std::ranges::copy(bytes, BytesOf(array.get()).begin());
    return array;
}

std::span<uint8_t> BytesOf(SAFEARRAY* array)
{
    if (!array || array->cDims != 1 || array->cbElements != 1 || !array->pvData)
        return {};
    return {static_cast<uint8_t*>(array->pvData), array->rgsabound[0].cElements};
}
