#include "runtime/json/JsonValue.h"

#include "runtime/json/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using Json::JsonValue;
using Json::JsonValueType;

TEST(JsonValue, ConvertsEveryKindWithoutFailing)
{
    const struct
    {
        JsonValue value;
        int asInt;
        unsigned asUInt;
        bool asBool;
        const char* asString;
    } cases[] = {{{}, 0, 0, false, ""},
                 {-5, -5, 0, true, ""},
                 {2147483647, 2147483647, 2147483647, true, ""},
                 {2147483646U, 2147483646, 2147483646, true, ""},
                 {2147483647U, 0, 2147483647, true, ""},
                 {4294967295U, 0, 4294967295, true, ""},
                 {3.9, 3, 3, true, ""},
                 {-1e10, 0, 0, true, ""},
                 {std::nan(""), 0, 0, true, ""},
                 {true, 1, 1, true, "true"},
                 {false, 0, 0, false, "false"},
                 {"0", 0, 0, true, "0"},
                 {"", 0, 0, false, ""},
                 {JsonValueType::Object, 0, 0, false, ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(ToText(c.value));
        EXPECT_EQ(c.value.ToInt(), c.asInt);
        EXPECT_EQ(c.value.ToUInt(), c.asUInt);
        EXPECT_EQ(c.value.ToBool(), c.asBool);
        EXPECT_EQ(c.value.ToString(), c.asString);
    }
}

TEST(JsonValue, IndexingChangesTheKindAndReadingDoesNot)
{
    JsonValue value = "text";
    EXPECT_TRUE(value.Get("x").Get(0).IsNull());
    EXPECT_STREQ(value.ToCString(), "text");

    value["x"];
    EXPECT_EQ(ToText(value), "{ \"x\" : null }\n");

    value[5] = 1;
    EXPECT_EQ(value.GetSize(), 6U);
    EXPECT_TRUE(value.Get(2).IsNull());
    value.Resize(2);
    EXPECT_EQ(ToText(value), "[ null, null ]\n");
    value = JsonValueType::Array;
    EXPECT_TRUE(value.IsNull());
}

TEST(JsonValue, AssignsInPlace)
{
    JsonValue value;
    value["b"] = 1;
    value["c"][0] = "old";
    value["c"][3] = "gone";
    const JsonValue& kept = value["c"][0];

    JsonValue source;
    source["a"] = 2;
    source["c"][1] = "new";
    value = source;
    EXPECT_EQ(ToText(value), "{ \"a\" : 2, \"c\" : [ null, \"new\" ] }\n");
    EXPECT_EQ(&value.Get("c").Get(0), &kept);
}

TEST(JsonValue, TakesOneOfItsOwnMembers)
{
    JsonValue value;
    value["params"]["a"] = 1;
    value = value["params"];
    EXPECT_EQ(ToText(value), "{ \"a\" : 1 }\n");
}
