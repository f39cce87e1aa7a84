#include "device/transport/URL.h"

#include "runtime/Text.h"

#include <gtest/gtest.h>

TEST(URL, SplitsIntoItsFields)
{
    const std::pair<const char*, const char*> cases[] = {
        {"192.0.2.7", "http|||192.0.2.7|80"},
        {"HTTPS://ann:secret@192.0.2.7", "HTTPS|ann|secret|192.0.2.7|443 tls"},
        {"ann@gate:8080/path", "http|ann||gate|8080"},
        {"http://ann:p@s:s@word@gate/", "http|ann|p@s:s@word|gate|80"},
        {"http://ann:a%40b@gate:81?LB=1", "http|ann|a%40b|gate|81 low"},
        {"gate?LB=1x", "http|||gate|80 low"},
        {"gate:81?LB=01", "http|||gate|81"},
        {"rtsp://a-name-well-over-nineteen-characters", "rtsp|||a-name-well-over-nineteen-characters|0"},
        {"file://ann@share:1/", "file|||ann@share:1|0"},
    };
    for (const auto& [text, fields] : cases)
    {
        const CURL url = CURL::Parse(text);
        EXPECT_TRUE(url.IsValid()) << text;
        EXPECT_EQ(url.text, text);
        EXPECT_EQ(Format("%s|%s|%s|%s|%d%s%s", url.scheme.c_str(), url.user.c_str(), url.password.c_str(),
                         url.host.c_str(), url.port, url.https ? " tls" : "", url.lowBandwidth ? " low" : ""),
                  fields);
    }
}

TEST(URL, RefusesAFieldOverItsLimitInsteadOfCuttingIt)
{
    const std::tuple<std::string, size_t, std::string> fields[] = {
        {"", 15, "://gate"}, {"", 63, "@gate"}, {"ann:", 63, "@gate"}, {"", 255, ""}, {"gate:80/", 391, ""}};
    for (const auto& [before, limit, after] : fields)
    {
        EXPECT_TRUE(CURL::Parse(before + std::string(limit, 'x') + after).IsValid()) << before << limit << after;
        EXPECT_FALSE(CURL::Parse(before + std::string(limit + 1, 'x') + after).IsValid()) << before << limit << after;
    }
}

TEST(URL, RefusesWhatCannotBeReachedOrSent)
{
    for (const char* text : {"", "http://", "ann:secret@", "gate:65616", "gate:-1", "ann\r\nX@gate", "gate\r\nX"})
        EXPECT_FALSE(CURL::Parse(text).IsValid()) << text;
}
