// What a whole tour logs at the highest level holds none of the run's secrets.

#include "rig/recorder/sim/Access.h"
#include "rig/recorder/sim/Crypto.h"
#include "tests/system/Tour.h"

#include <regex>
#include <set>

using namespace system_test;

namespace
{
// Encodes with padding, to give the form in which Basic authentication sends a name and password.
std::string Base64(std::string_view text)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string coded;
    for (size_t at = 0; at < text.size(); at += 3)
    {
        // The cast by way of uint8_t keeps a char above 0x7F from being sign-extended over the
        // other bits of the group.
        uint32_t group = uint32_t(uint8_t(text[at])) << 16;
        if (at + 1 < text.size())
            group |= uint32_t(uint8_t(text[at + 1])) << 8;
        if (at + 2 < text.size())
            group |= uint8_t(text[at + 2]);
        // With n bytes left, n + 1 digits are written and the rest is padding: "M" leaves 1, so
        // digits 0 and 1 give "TQ" and the result is "TQ==".
        const size_t left = std::min<size_t>(text.size() - at, 3);
        for (size_t digit = 0; digit < 4; ++digit)
            coded += digit <= left ? kDigits[group >> (18 - 6 * digit) & 63] : '=';
    }
    return coded;
}

/// Every match of the pattern's first group in the text.
void Collect(const std::string& text, const std::regex& pattern, std::set<std::string>& found)
{
    for (auto match = std::sregex_iterator(text.begin(), text.end(), pattern); match != std::sregex_iterator(); ++match)
        found.insert((*match)[1]);
}

class Log : public HostTest
{
};

TEST_F(Log, AWholeTourAtTheHighestLevelLogsNoPasswordHashCredentialOrSession)
{
    // Declared outside the block, so that the directory is still there when the text is read after
    // the plug-in has been unloaded.
    LogCapture log;
    std::set<std::string> hashes;
    std::set<std::string> sessions;
    std::set<std::string> responses;
    std::set<std::string> credentials;
    const rig::Account account = rig::RecorderOptions().accounts.at(0);
    {
        rig::Recorder recorder(TourRecorderOptions());
        AddTourRecordings(recorder);
        Tour tour(recorder);
        std::unique_ptr<Plugin> plugin;
        {
            // Ends as soon as the plug-in has started, so the tour itself runs with the real
            // registry.
            const LogSettings settings(log.Directory(), LOG_DEBUG);
            plugin = StartPlugin(Build::Shipped);
        }
        EXPECT_THAT(tour.Run(*plugin, [](const char*) {}), testing::IsEmpty());
        ASSERT_NO_THROW(plugin->Unload());

        // Sessions and responses come into being during the run, so they are taken from the
        // requests that the recorder received.
        for (const rig::Request& request : recorder.Journal())
        {
            const std::string seen = request.head + request.body;
            Collect(seen, std::regex(R"re("password"\s*:\s*"([^"]+)")re"), hashes);
            Collect(seen, std::regex(R"re([?&]session=([^&\s]+))re"), sessions);
            // Takes a session from a JSON body whether it is quoted or a bare number: both
            // "session":"1234567" and "session":1234567 give 1234567.
            Collect(seen, std::regex(R"re("session"\s*:\s*"?([^",}\s]+))re"), sessions);
            Collect(seen, std::regex(R"re(response="([^"]+)")re"), responses);
            Collect(seen, std::regex(R"re(Basic ([A-Za-z0-9+/=]+))re"), credentials);
        }
    }
    // Without these two checks, patterns that no longer match would leave little to look for, and
    // the test would pass.
    ASSERT_FALSE(hashes.empty()) << "no login was seen";
    ASSERT_FALSE(sessions.empty()) << "no session was seen";
    const std::string passwordHash = account.name + ":" + rig::sim::kRealm + ":" + account.password;
    // The search below is case-sensitive, so the hash is needed in both spellings.
    std::set<std::string> secrets = {account.password, rig::sim::Md5UpperHex(passwordHash),
                                     rig::sim::Md5LowerHex(passwordHash),
                                     Base64(account.name + ":" + account.password)};
    for (const auto* found : {&hashes, &sessions, &responses, &credentials})
        secrets.insert(found->begin(), found->end());

    const std::string text = log.Text();
    // An almost empty log would hold no secrets either.
    EXPECT_GT(text.size(), 10'000u) << "the tour logged next to nothing";
    // A login's first request names no session yet, with a placeholder such as 0.
    std::erase_if(secrets, [](const std::string& secret) { return secret.size() < 6; });
    for (const std::string& secret : secrets)
        EXPECT_EQ(text.find(secret), std::string::npos) << "the log holds \"" << secret << "\"";
}
} // namespace
