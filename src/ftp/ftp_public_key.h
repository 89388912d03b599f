#pragma once

// The form in which a server's public key is pinned: the base64 SHA-256 of
// the certificate's SubjectPublicKeyInfo (DER), as libcurl compares it.

#include <string>
#include <string_view>

namespace ulvex {

// The pin of the certificate in `pem` (one PEM certificate); empty when the
// text holds no readable certificate.
std::string PublicKeySha256OfPem(std::string_view pem);

} // namespace ulvex
