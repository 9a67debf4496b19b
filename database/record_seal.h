// A record's seal: the SHA-256 of its content and a check of the header fields that a record
// never changes, kept in the first 40 bytes of Reserved (layout in file_header.h). Writing a
// seal into a header and judging a header and its content by it; no file access here.
//
// The check covers OriginalPath, FileExt, FileDate and StorageDate (their text up to the NUL:
// the bytes after it carry no meaning), FileSize, FileID, the seal's tag, its hash and the 34
// bytes of the letter-case mask after it. It never covers ActiveFlag or Description, which
// marking and Edit Description rewrite (earlier versions of the program too): a sealed record
// stays intact through both. A header without the tag (every record stored before sealing) is
// valid and reads as not sealed.
#pragma once

#include <cstdint>

#include "database/file_header.h"
#include "database/sha256.h"

enum class SealState {
  NotSealed,       // no tag: stored before sealing, or by an earlier version
  Intact,          // the fields match the check and the content matches the hash
  ContentChanged,  // the fields match the check, the content does not match the hash
  FieldsChanged,   // the fixed fields, the hash or the mask no longer match the check
  UnknownLayout,   // a seal of a later layout version, which this version cannot judge
};

// "intact", "not sealed", "content changed", "fields changed", "sealed by a later version".
const char* SealStateText(SealState state);

constexpr uint8_t kSealLayoutVersion = 1;

struct Seal {
  bool tagged = false;  // the tag is there (of any layout version)
  uint8_t version = 0;
  Sha256Digest hash{};
  uint32_t check = 0;
};
Seal ReadSeal(const FileHeader& header);

// The CRC-32C of the covered bytes, as it is now (whether or not the header is sealed).
uint32_t HeaderCheck(const FileHeader& header);

// Writes the tag, contentHash and then the check into header; the mask bytes are covered as
// they are (zero in every header the program creates).
void SealHeader(FileHeader& header, const Sha256Digest& contentHash);

// The seal as the header alone can judge it: NotSealed, UnknownLayout, FieldsChanged, or Intact
// (the fields match; the content is still to be compared with the hash).
SealState HeaderSealState(const FileHeader& header);

// The seal judged against the SHA-256 of the record's content as it reads now.
SealState SealStateOf(const FileHeader& header, const Sha256Digest& contentHash);

// A record whose seal does not hold, as a walk found it: its header, where the header starts and
// what does not match.
struct SealMismatch {
  FileHeader header;
  int64_t headerAt = -1;
  SealState state = SealState::Intact;
};
