/*
 * Writes a seal into a record header and judges a header, with or without its content's hash,
 * against the seal stored there. Sealing puts tag and hash in place, then computes a chained
 * CRC-32C over the fixed fields and stores it. Judging recomputes that CRC from the header as it
 * stands, and compares the content hash only once the CRC agrees. Everything works on the header's
 * bytes in memory, with no shared state.
 */
#include "database/record_seal.h"

#include <cstring>

#include "database/crc32c.h"

namespace {

using header_layout::Field;

// The tag: three letters and the layout version.
constexpr uint8_t kTagLetters[3] = {'Q', 'B', 'S'};

const uint8_t* At(const FileHeader& header, Field field) {
  return header.bytes.data() + field.offset;
}

// A text field up to its NUL, and the NUL, so that where one text ends is covered too.
uint32_t CoverText(const FileHeader& header, Field field, uint32_t crc) {
  const uint8_t* start = At(header, field);
  const void* nul = std::memchr(start, 0, size_t(field.width));
  const size_t length =
      nul ? size_t(static_cast<const uint8_t*>(nul) - start) : size_t(field.width);
  // Added even when the text fills the field without a NUL. Without it, "ab" then "c" would give
  // the same CRC as "a" then "bc".
  static const uint8_t kNul = 0;
  return Crc32c(&kNul, 1, Crc32c(start, length, crc));
}

uint32_t CoverBytes(const FileHeader& header, Field field, uint32_t crc) {
  return Crc32c(At(header, field), size_t(field.width), crc);
}

}  // namespace

const char* SealStateText(SealState state) {
  switch (state) {
    case SealState::NotSealed:
      return "not sealed";
    case SealState::Intact:
      return "intact";
    case SealState::ContentChanged:
      return "content changed";
    case SealState::FieldsChanged:
      return "fields changed";
    case SealState::UnknownLayout:
      return "sealed by a later version";
  }
  return "";
}

Seal ReadSeal(const FileHeader& header) {
  using namespace header_layout;
  Seal seal;
  const uint8_t* tag = At(header, kSealTag);
  // A version byte of 0 counts as no tag, so the other members keep their defaults.
  seal.tagged = std::memcmp(tag, kTagLetters, sizeof kTagLetters) == 0 && tag[3] != 0;
  if (!seal.tagged) return seal;
  seal.version = tag[3];
  std::memcpy(seal.hash.data(), At(header, kSealHash), seal.hash.size());
  const uint8_t* check = At(header, kSealCheck);
  // Lowest byte first: 78 56 34 12 reads as 0x12345678. The casts keep the shift by 24 out of
  // signed int.
  seal.check = uint32_t(check[0]) | uint32_t(check[1]) << 8 | uint32_t(check[2]) << 16 |
               uint32_t(check[3]) << 24;
  return seal;
}

uint32_t HeaderCheck(const FileHeader& header) {
  using namespace header_layout;
  // The order is part of the stored format: changing it makes existing seals read as
  // FieldsChanged. kSealCheck is left out because it holds the result.
  uint32_t crc = CoverText(header, kOriginalPath, 0);
  crc = CoverText(header, kFileExt, crc);
  crc = CoverBytes(header, kFileSize, crc);
  crc = CoverText(header, kFileDate, crc);
  crc = CoverText(header, kStorageDate, crc);
  crc = CoverBytes(header, kFileID, crc);
  crc = CoverBytes(header, kSealTag, crc);
  crc = CoverBytes(header, kSealHash, crc);
  return CoverBytes(header, kCaseMask, crc);
}

void SealHeader(FileHeader& header, const Sha256Digest& contentHash) {
  using namespace header_layout;
  uint8_t* tag = header.bytes.data() + kSealTag.offset;
  std::memcpy(tag, kTagLetters, sizeof kTagLetters);
  tag[3] = kSealLayoutVersion;
  std::memcpy(header.bytes.data() + kSealHash.offset, contentHash.data(), contentHash.size());
  // Computed after tag and hash are written, since it covers both; a covered field changed later
  // breaks the seal.
  const uint32_t check = HeaderCheck(header);
  uint8_t* out = header.bytes.data() + kSealCheck.offset;
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(check >> (8 * i));
}

SealState HeaderSealState(const FileHeader& header) {
  const Seal seal = ReadSeal(header);
  if (!seal.tagged) return SealState::NotSealed;
  // Tested before the check, which is computed by this layout's field list only.
  if (seal.version != kSealLayoutVersion) return SealState::UnknownLayout;
  return seal.check == HeaderCheck(header) ? SealState::Intact : SealState::FieldsChanged;
}

SealState SealStateOf(const FileHeader& header, const Sha256Digest& contentHash) {
  const SealState fields = HeaderSealState(header);
  if (fields != SealState::Intact) return fields;
  return ReadSeal(header).hash == contentHash ? SealState::Intact : SealState::ContentChanged;
}
