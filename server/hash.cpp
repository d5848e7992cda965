// SHA-256 through OpenSSL's libcrypto.
#include "server/hash.h"

#include <openssl/evp.h>

#include <cstdio>

// Digests the whole input in one call, leaving hex untouched on failure.
int hashHex(const char* bytes, size_t length, char hex[HASH_HEX_SIZE]) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes, length, digest, &size, EVP_sha256(), nullptr) != 1 || size != 32) {
        return 0;
    }
    // Each pair overwrites the previous terminator; byte 31 ends at hex[64].
    for (unsigned int i = 0; i < size; i++) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return 1;
}
