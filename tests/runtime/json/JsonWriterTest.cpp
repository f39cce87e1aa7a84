#include "runtime/json/JsonWriter.h"

#include <gtest/gtest.h>

using Json::JsonValue;
using Json::JsonValueType;

TEST(JsonWriter, WritesOneLineWithMembersInByteOrder)
{
    JsonValue request;
    request["\xC3\xA4"] = true;
    request["params"]["mac"] = "";
    request["method"] = "find";
    request["Z/"][1] = -5;

    std::string text = "earlier content";
    Json::JsonWriter(text).Write(request);
    EXPECT_EQ(text, R"({ "Z\/" : [ null, -5 ], "method" : "find", "params" : { "mac" : "" }, )"
                    "\"\xC3\xA4\" : true }\n");
}

TEST(JsonWriter, WritesEachKindExactly)
{
    const std::pair<JsonValue, std::string> cases[] = {{4294967295U, "4294967295"},
                                                       {0.1, "0.1"},
                                                       {1e20, "1e+20"},
                                                       {1e-5, "1e-05"},
                                                       {4294967296.0, "4294967296"},
                                                       {1.0 / 3, "0.3333333333333333"},
                                                       {JsonValueType::Array, "[  ]"},
                                                       {JsonValueType::Object, "{  }"},
                                                       {"\"\\/\b\f\n\r\t", R"("\"\\\/\b\f\n\r\t")"},
                                                       {"\x01\xFF", "\"\x01\xFF\""}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ToText(value), text + "\n");
}
