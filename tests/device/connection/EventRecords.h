#pragma once

#include "device/connection/EventRecord.h"

#include <vector>

/// The records of a stream that arrives in pieces of one size.
inline std::vector<SEventRecord> ReadEventRecords(std::string_view stream, std::size_t pieceSize)
{
    CEventRecordReader reader;
    std::vector<SEventRecord> records;
    for (std::size_t start = 0; start < stream.size(); start += pieceSize)
    {
        reader.Feed(stream.substr(start, pieceSize));
        while (const auto record = reader.Next())
            records.push_back(*record);
    }
    return records;
}
