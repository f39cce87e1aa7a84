#pragma once

#include "runtime/json/JsonValue.h"

#include <string_view>

namespace Json
{

/// Reads the JSON that a recorder sends. Comments between tokens are skipped, and whatever follows the root value is
/// not looked at.
class JsonReader
{
public:
    /// Arrays and objects nested deeper than this are a syntax error; it bounds the reader's use of the stack.
    static constexpr int kMaxDepth = 128;

    /// False on a syntax error; the root then holds what was read up to it.
    static bool Parse(std::string_view document, JsonValue& root);
};

} // namespace Json
