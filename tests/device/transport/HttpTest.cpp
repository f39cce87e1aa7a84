#include "device/transport/HttpReply.h"
#include "device/transport/HttpRequest.h"

#include <gmock/gmock.h>

using testing::HasSubstr;
using testing::Optional;

TEST(HttpRequest, AnswersTheChallengeOfRfc2617)
{
    const auto challenge = ParseDigestChallenge("WWW-Authenticate: Digest realm=\"testrealm@host.com\", qop=\"auth\", "
                                                "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc\"\r\n");
    ASSERT_TRUE(challenge);
    EXPECT_EQ(BuildDigestAuthorization("/dir/index.html", *challenge, {.user = "Mufasa", .password = "Circle Of Life"},
                                       "0a4f113b"),
              "Authorization: Digest username=\"Mufasa\",realm=\"testrealm@host.com\","
              "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\",uri=\"/dir/index.html\",cnonce=\"0a4f113b\",nc=00000001,"
              "response=\"6629fae49393a05397450978507c4ef1\",qop=auth,opaque=\"5ccc\"\r\n\r\n");
}

TEST(HttpRequest, PostsWithTheContentTypeOrTheSessionCookie)
{
    EXPECT_EQ(MakePost("/RPC2", "gate", "{}", std::nullopt),
              "POST /RPC2 HTTP/1.1\r\ncontent-type: application/json\r\nHost: gate\r\nContent-Length: 2\r\n\r\n{}");

    const std::pair<const char*, std::string> sessions[] = {
        {"a1b2", "a1b2"}, {"123%", "123"}, {"-7%", "-7"}, {"4000000000%", "4000000000"}, {"%12", "%12"}};
    for (const auto& [session, cookie] : sessions)
        EXPECT_EQ(MakePost("/RPC2", "gate", "{}", session), "POST /RPC2 HTTP/1.1\r\nHost: gate\r\nCookie: "
                                                            "QzWebClientSessionID=" +
                                                                cookie + "\r\nContent-Length: 2\r\n\r\n{}");
}

TEST(HttpRequest, KeepsEveryValueInsideItsLine)
{
    for (const char* session : {"0%", "a\r\nX: 1", "a; admin=1"})
        EXPECT_FALSE(MakePost("/RPC2", "gate", "{}", session)) << session;

    EXPECT_EQ(MakeRequestTarget("/a?codes=[x,y]&session=12%"), "//a?codes=[x,y]&session=12%");
    EXPECT_EQ(MakeRequestTarget("a?name=x \"y\\"), "/a?name=x%20%22y%5C");
    EXPECT_FALSE(MakeRequestTarget("a\r\nX: 1"));

    EXPECT_THAT(BuildDigestAuthorization("/", {}, {.user = "a\",b\\"}, ""),
                Optional(HasSubstr(R"(username="a\",b\\",realm=)")));
    EXPECT_FALSE(BuildDigestAuthorization("/", {}, {.user = "a\nb"}, ""));
}

TEST(HttpRequest, MakesTheBasicHeaderOfRfc2617)
{
    EXPECT_EQ(PluginMakeBasicAuthHeader({.user = "Aladdin", .password = "open sesame"}),
              "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST(HttpReply, FindsStatusLengthAndEndOfAHeader)
{
    const std::string header = "HTTP/1.1 404 Not Found\nX-Content-Length: 1\r\nCONTENT-LENGTH: 12\r\n\r\n";
    EXPECT_EQ(FindHeaderEnd(header + "body\n\n"), header.size());
    EXPECT_FALSE(FindHeaderEnd(header.substr(0, header.size() - 1)));
    EXPECT_EQ(ParseHttpStatus(header), 404);
    EXPECT_EQ(ParseHttpStatus("HTTP/1.1 200"), 0);
    EXPECT_EQ(ParseHttpStatus("RTSP/1.0 200 OK\r\n"), 0);
    EXPECT_EQ(ParseContentLength(header), 12);
    EXPECT_FALSE(ParseContentLength("HTTP/1.1 200 OK\r\n\r\n"));
}

TEST(HttpReply, RefusesAnUnusableChallenge)
{
    const auto withOpaque = [](const std::string& opaque) {
        return ParseDigestChallenge(R"(realm="r", qop="auth", nonce="n", opaque=")" + opaque);
    };
    EXPECT_TRUE(withOpaque(std::string(63, 'x') + '"'));
    EXPECT_FALSE(withOpaque(std::string(64, 'x') + '"'));
    EXPECT_FALSE(withOpaque("unended"));
    EXPECT_FALSE(withOpaque("a\r\nX: \""));
}

TEST(HttpReply, TakesAStreamIdOnlyOnceItsLineIsWhole)
{
    EXPECT_FALSE(FindStreamId("streamId=17\r"));
    EXPECT_EQ(FindStreamId("sstreamId=17\r\nmedia").value().id, "17");
    EXPECT_EQ(FindStreamId("sstreamId=17\r\nmedia").value().end, 14u);
    EXPECT_EQ(FindStreamId("streamId=" + std::string(50, '7')).value().id, std::string(38, '7'));
}
