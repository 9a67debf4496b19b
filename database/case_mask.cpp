#include "database/case_mask.h"

namespace {

uint8_t& MaskByte(FileHeader& header, size_t index) {
  return header.bytes[size_t(header_layout::kCaseMask.offset) + index / 8];
}

}  // namespace

void SetCaseMask(FileHeader& header, std::string_view givenPath) {
  for (size_t i = 0; i < size_t(header_layout::kCaseMask.width); ++i) {
    header.bytes[size_t(header_layout::kCaseMask.offset) + i] = 0;
  }
  const std::string stored = header.OriginalPath();
  if (givenPath.size() != stored.size()) return;
  for (size_t i = 0; i < stored.size() && i < kCaseMaskBits; ++i) {
    if (givenPath[i] != stored[i]) MaskByte(header, i) |= uint8_t(1u << (i % 8));
  }
}

bool WasCapital(const FileHeader& header, size_t index) {
  if (index >= kCaseMaskBits) return false;
  const uint8_t byte = header.bytes[size_t(header_layout::kCaseMask.offset) + index / 8];
  return (byte >> (index % 8)) & 1u;
}
