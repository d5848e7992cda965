// The content hash that makes the same recording sent twice one entry.
#pragma once
#include <cstddef>

constexpr size_t HASH_HEX_SIZE = 65;  // 64 hexadecimal digits and the terminator

// SHA-256 of bytes (length bytes) as lower-case hexadecimal into hex. Returns 0 on failure.
int hashHex(const char* bytes, size_t length, char hex[HASH_HEX_SIZE]);
