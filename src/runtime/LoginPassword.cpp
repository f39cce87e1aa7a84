#include "runtime/LoginPassword.h"

#include "runtime/Md5.h"

namespace
{

std::string HashStep(std::string_view name, std::string_view salt, std::string_view secret)
{
    constexpr std::size_t kMaxJoinedLength = 511;

    std::string joined(name);
    joined.append(":").append(salt).append(":").append(secret);
    return Md5HexUpper(std::string_view(joined).substr(0, kMaxJoinedLength));
}

std::string DefaultDigest(std::string_view user, std::string_view password, const Json::JsonValue& params)
{
    const Json::JsonValue& realm = params.Get("realm");
    const Json::JsonValue& random = params.Get("random");
    if (!realm.IsString() || !random.IsString())
        return {};

    const Json::JsonValue& namedUser = params.Get("User");
    const std::string name = namedUser.IsString() ? namedUser.ToString() : std::string(user);
    const std::string firstHash = HashStep(name, realm.ToString(), password);
    return namedUser.IsNull() ? HashStep(name, random.ToString(), firstHash) : firstHash;
}

} // namespace

std::string PluginCalcLoginPassword(std::string_view user, std::string_view password, const Json::JsonValue& params)
{
    const std::string encryption = params.Get("encryption").ToString();
    if (encryption == "Default")
        return DefaultDigest(user, password, params);
    if (encryption == "OldDigest")
        return PluginOldDigest(password);
    return {};
}

std::string PluginOldDigest(std::string_view password)
{
    constexpr std::string_view kCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

    const Md5Hash digest = Md5Digest(password);
    std::string text;
    for (std::size_t i = 0; i < digest.size(); i += 2)
        text += kCharacters[(std::size_t{digest[i]} + digest[i + 1]) % kCharacters.size()];
    return text;
}
