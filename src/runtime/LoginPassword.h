#pragma once

// The hashed password of the recorder's JSON-RPC login.

#include "runtime/json/JsonValue.h"

#include <string>
#include <string_view>

/// The password text of the second login request, by the scheme that the "params" of the first reply ask for. Empty
/// when the scheme is unknown or its challenge is incomplete.
std::string PluginCalcLoginPassword(std::string_view user, std::string_view password, const Json::JsonValue& params);

/// The eight-character hash of the "OldDigest" scheme.
std::string PluginOldDigest(std::string_view password);
