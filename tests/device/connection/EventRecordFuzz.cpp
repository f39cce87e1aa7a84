#include "device/connection/EventRecord.h"

#include "tests/device/connection/EventRecords.h"

#include <cstdint>
#include <cstdlib>

// The first byte gives the size of the pieces, on which the records must not depend.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    if (ReadEventRecords(stream, data[0] + 1u) != ReadEventRecords(stream, size))
        std::abort();
    return 0;
}
