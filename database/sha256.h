// SHA-256 of a byte stream, fed in pieces of any size: the processor's SHA instructions where the
// processor has them (x86 SHA extensions, chosen at run time), the portable form elsewhere. Both
// give the same digest; nothing here reads a file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using Sha256Digest = std::array<uint8_t, 32>;

struct Sha256 {
  std::array<uint32_t, 8> state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<uint8_t, 64> pending{};  // the bytes of the block not yet full
  size_t pendingSize = 0;
  uint64_t totalBytes = 0;

  void Update(const uint8_t* data, size_t size);
  // The digest of everything fed so far; the object is spent afterwards.
  Sha256Digest Finish();
};

Sha256Digest Sha256Of(const void* data, size_t size);

// The digest as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string Sha256Hex(const Sha256Digest& digest);

// Which form compresses the blocks. The processor's instructions are chosen at start when the
// processor has them; a test chooses each form in turn to check both against the same vectors.
enum class Sha256Form { Portable, ProcessorInstructions };
bool ProcessorHasSha256Instructions();
Sha256Form ActiveSha256Form();
// Chooses form; ProcessorInstructions on a processor without them is refused (returns false).
bool ChooseSha256Form(Sha256Form form);
