/*
 * Computes the pin of a PEM certificate. It reads the first certificate from a memory BIO,
 * serializes the certificate's SubjectPublicKeyInfo to DER, hashes that with SHA-256 and
 * base64-encodes the 32-byte digest into a 44-character string. Any failure gives an empty string,
 * and the unique_ptr deleters free each OpenSSL object on every return path.
 */
#include "ftp/ftp_public_key.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <array>
#include <climits>
#include <memory>

namespace ulvex {
namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct OpenSslFree {
    void operator()(unsigned char* data) const { OPENSSL_free(data); }
};

} // namespace

std::string PublicKeySha256OfPem(std::string_view pem)
{
    // BIO_new_mem_buf takes an int length, so longer text cannot be passed to it.
    if (pem.empty() || pem.size() > INT_MAX)
        return {};
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio)
        return {};
    std::unique_ptr<X509, X509Free> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert)
        return {};
    unsigned char* der = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &der);
    // Owned from here, so the DER buffer is freed on the failure return below as well.
    std::unique_ptr<unsigned char, OpenSslFree> owned(der);
    if (length <= 0)
        return {};
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(der, static_cast<std::size_t>(length), digest.data());
    // 4 characters per 3 bytes, and the closing NUL.
    std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> text{};
    // For 32 bytes the result is 44 characters (11 groups of 4, the last padded with one '=');
    // written excludes the NUL.
    const int written = EVP_EncodeBlock(text.data(), digest.data(), static_cast<int>(digest.size()));
    return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(written));
}

} // namespace ulvex
