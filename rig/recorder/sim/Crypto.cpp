/*
 * Wraps OpenSSL for hashes, random values and the server's TLS context. Results that are checked
 * go through Check, which throws, so callers need not test for failure. The hexadecimal hashes
 * rest on Md5, RandomText on the random numbers and a hash, and the context on a key and
 * certificate made anew for each call.
 */
#include "rig/recorder/sim/Crypto.h"

#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

namespace rig::sim
{
namespace
{

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

void Check(bool succeeded)
{
    if (!succeeded)
        throw std::runtime_error("A call of OpenSSL failed in the recorder.");
}

// The high half of a byte comes first, so 0x3F gives "3f" or "3F", depending on the digits passed
// in.
std::string Hex(const std::array<std::uint8_t, 16>& bytes, std::string_view digits)
{
    std::string text;
    for (const std::uint8_t byte : bytes)
        text += {digits[byte >> 4], digits[byte & 0xF]};
    return text;
}

Certificate SelfSigned(EVP_PKEY* key)
{
    Certificate certificate(X509_new(), X509_free);
    Check(certificate != nullptr);
    X509* const x509 = certificate.get();
    X509_NAME* const name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("recorder"), -1, -1, 0);
    X509_set_issuer_name(x509, name);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    X509_gmtime_adj(X509_getm_notBefore(x509), 0);
    X509_gmtime_adj(X509_getm_notAfter(x509), 365L * 24 * 3600);
    X509_set_pubkey(x509, key);
    // Signing comes last because the signature covers the fields set above. X509_sign returns the
    // length of the signature, not 1.
    Check(X509_sign(x509, key, EVP_sha256()) > 0);
    return certificate;
}

} // namespace

std::array<std::uint8_t, 16> Md5(std::string_view text)
{
    std::array<std::uint8_t, 16> digest{};
    Check(EVP_Digest(text.data(), text.size(), digest.data(), nullptr, EVP_md5(), nullptr) == 1);
    return digest;
}

std::string Md5LowerHex(std::string_view text)
{
    return Hex(Md5(text), "0123456789abcdef");
}

std::string Md5UpperHex(std::string_view text)
{
    return Hex(Md5(text), "0123456789ABCDEF");
}

std::uint32_t RandomNumber()
{
    std::uint32_t number = 0;
    Check(RAND_bytes(reinterpret_cast<unsigned char*>(&number), sizeof number) == 1);
    return number;
}

std::string RandomText()
{
    return Md5LowerHex(std::to_string(RandomNumber()) + ":" + std::to_string(RandomNumber()));
}

TlsContext MakeTlsContext(bool version10Only)
{
    TlsContext context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    const Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    Check(context && key);
    if (version10Only)
    {
        // At its usual security level, a recent OpenSSL refuses TLS 1.0 even when the version is
        // allowed.
        SSL_CTX_set_security_level(context.get(), 0);
        SSL_CTX_set_min_proto_version(context.get(), TLS1_VERSION);
        SSL_CTX_set_max_proto_version(context.get(), TLS1_VERSION);
    }
    SSL_CTX_set_session_cache_mode(context.get(), SSL_SESS_CACHE_OFF);
    // The context takes its own references to certificate and key, so both local owners may let
    // go.
    Check(SSL_CTX_use_certificate(context.get(), SelfSigned(key.get()).get()) == 1);
    Check(SSL_CTX_use_PrivateKey(context.get(), key.get()) == 1);
    return context;
}

} // namespace rig::sim
