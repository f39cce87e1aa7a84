#include "runtime/Base64.h"
#include "runtime/Md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace
{

/// Every length around the block and padding boundaries, with every byte value.
std::vector<std::string> Samples()
{
    std::vector<std::string> samples(1);
    for (int i = 0; i < 300; ++i)
        samples.push_back(samples.back() + static_cast<char>(i * 167 + 13));
    return samples;
}

} // namespace

TEST(Base64, GivesTheVectorsOfRfc4648)
{
    const char* const encoded[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
    for (std::size_t length = 0; length < std::size(encoded); ++length)
        EXPECT_EQ(CBase64::Encode({"foobar", length}), encoded[length]);
}

TEST(Base64, AgreesWithOpenSsl)
{
    for (const std::string& sample : Samples())
    {
        unsigned char expected[512];
        const int length = EVP_EncodeBlock(expected, reinterpret_cast<const unsigned char*>(sample.data()),
                                           static_cast<int>(sample.size()));
        ASSERT_EQ(CBase64::Encode(sample), std::string(expected, expected + length));
    }
}

TEST(Md5, GivesTheVectorsOfRfc1321)
{
    EXPECT_EQ(Md5ToHex(Md5Digest("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5ToHex(Md5Digest("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5HexUpper("message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
}

TEST(Md5, AgreesWithOpenSslWhenFedInPieces)
{
    for (const std::string& sample : Samples())
    {
        Md5Hash expected;
        ASSERT_EQ(EVP_Digest(sample.data(), sample.size(), expected.data(), nullptr, EVP_md5(), nullptr), 1);

        Md5Context context;
        Md5Update(context, sample.substr(0, sample.size() / 3));
        Md5Update(context, sample.substr(sample.size() / 3));
        ASSERT_EQ(Md5Final(context), expected) << sample.size();
        ASSERT_EQ(context.block, Md5Context{}.block);
    }
}
