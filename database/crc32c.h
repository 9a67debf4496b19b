// CRC-32C (the Castagnoli polynomial, reflected, as iSCSI and ext4 use it) of a byte string: the
// check of a sealed header's fixed fields. Pure computation.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC of size bytes at data, continuing from crc (0 for a fresh start): Crc32c of "123456789"
// is 0xE3069283, and Crc32c(b, Crc32c(a)) equals the CRC of a followed by b.
uint32_t Crc32c(const uint8_t* data, size_t size, uint32_t crc = 0);
