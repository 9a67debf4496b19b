// The database file's record header: its byte layout, the encoding of every field and how the
// fields are derived from a file on disk. Pure data and text rules; no file access here.
//
// The database file is a plain sequence of records, nothing before the first and nothing after
// the last. A record is this 500-byte header followed by exactly FileSize content bytes; the next
// record starts at P + 500 + FileSize. Integers are little-endian; text is ANSI bytes, NUL-ended.
//
//   OFFSET  WIDTH  FIELD         MEANING
//        0    260  OriginalPath  path the file was stored from, at most 259 bytes + NUL
//      260     10  FileExt       extension without the dot, at most 9 bytes + NUL
//      270      4  FileSize      signed 32-bit count of content bytes after the header
//      274     22  FileDate      last-write time, local, as date-and-time text + NUL
//      296     22  StorageDate   local time of storing, same form
//      318      4  FileID        signed 32-bit File ID (1, 2, 3, ...)
//      322      4  ActiveFlag    signed 32-bit: 1 active, 0 deleted (any other value: damage)
//      326    100  Description   free text, at most 99 bytes + NUL
//      426     74  Reserved      the seal and the letter-case mask below; written back unchanged
//      500         (end)
//
// Reserved, zero in a header that is not sealed (every record stored before sealing):
//
//   OFFSET  WIDTH  FIELD         MEANING
//      426      4  SealTag       "QBS" and the seal's layout version (1); anything else: not sealed
//      430     32  SealHash      SHA-256 of the record's FileSize content bytes
//      462      4  SealCheck     CRC-32C (little-endian) of the fields a record never changes:
//                                OriginalPath, FileExt, FileDate, StorageDate (each its text up to
//                                the NUL, and the NUL), FileSize, FileID, SealTag, SealHash and
//                                CaseMask, in this order; never ActiveFlag or Description
//      466     34  CaseMask      bit i (byte i / 8, bit i % 8 from the least significant) set when
//                                byte i of OriginalPath was a capital as the path was given
//                                (case_mask.h); zero in a record stored without it
//      500         (end)
//
// Bytes after a text field's NUL carry no meaning: readers stop at the NUL (never past the field),
// writers replace only the text and its NUL and leave the rest of the field as it was.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace header_layout {
struct Field {
  int offset;
  int width;
};
constexpr Field kOriginalPath{0, 260};
constexpr Field kFileExt{260, 10};
constexpr Field kFileSize{270, 4};
constexpr Field kFileDate{274, 22};
constexpr Field kStorageDate{296, 22};
constexpr Field kFileID{318, 4};
constexpr Field kActiveFlag{322, 4};
constexpr Field kDescription{326, 100};
constexpr Field kReserved{426, 74};
constexpr int kHeaderSize = 500;
static_assert(kReserved.offset + kReserved.width == kHeaderSize, "the header is 500 bytes");
// Inside Reserved (record_seal.h).
constexpr Field kSealTag{426, 4};
constexpr Field kSealHash{430, 32};
constexpr Field kSealCheck{462, 4};
constexpr Field kCaseMask{466, 34};
static_assert(kSealCheck.offset + kSealCheck.width <= kReserved.offset + 40,
              "the seal keeps to the first 40 bytes of Reserved");
static_assert(kCaseMask.offset + kCaseMask.width == kHeaderSize, "the mask ends the header");
}  // namespace header_layout

// The largest content the signed 32-bit FileSize can describe. The database file itself has no
// limit but the disk's: the format keeps no positions, and the engine's are 64-bit.
constexpr int64_t kMaxContentSize = 2147483647;

struct FileHeader {
  std::array<uint8_t, header_layout::kHeaderSize> bytes{};

  std::string OriginalPath() const;
  std::string FileExt() const;
  int32_t FileSize() const;
  std::string FileDate() const;
  std::string StorageDate() const;
  int32_t FileID() const;
  int32_t ActiveFlag() const;
  std::string Description() const;

  // Text setters cut to the field's width - 1 and write the text and one NUL over the start of
  // the field; the bytes after the NUL are left as they were.
  void SetOriginalPath(std::string_view text);
  void SetFileExt(std::string_view text);
  void SetFileSize(int32_t value);
  void SetFileDate(std::string_view text);
  void SetStorageDate(std::string_view text);
  void SetFileID(int32_t value);
  void SetActiveFlag(int32_t value);
  void SetDescription(std::string_view text);

  void Clear() { bytes.fill(0); }
};

// ActiveFlag: the program writes only 1 (active) and 0 (deleted). Any other value (a flipped bit
// turns 1 into 3) is damage of that one record, not of the file: the record is not active, it is
// a row of the deleted files' view, where UnDelete writes 1 over the flag, and compaction keeps it
// as it is (only 0 is dropped).
bool IsDamagedActiveFlag(int32_t flag);

// Whether a record with this ActiveFlag is a row of the view: flag 1 of the normal view
// (viewDeleted 0), every other flag of the deleted files' view (viewDeleted 1). Every record is
// a row of exactly one of them.
bool ShownInView(int32_t activeFlag, int32_t viewDeleted);

// The extension stored for a path: the text after the last dot of the final component (after the
// last backslash or colon), without the dot, cut to 9 bytes; empty when the component has no dot
// or the path is longer than 260 characters. ".profile" gives "profile".
std::string ExtensionOfPath(std::string_view path);

// The final component of a path: the text after its last backslash or colon (all of it if none).
std::string FileNameOfPath(std::string_view path);

// One row of the file type table: a key (a dot and a lower-case extension) and its description.
struct FileType {
  const char* key;
  const char* description;
};
// The file type table, in the order DefaultDescription looks keys up.
const std::vector<FileType>& FileTypes();

// The file type table: ".txt" gives "Text File", unknown keys (".TXT", ".html", ".") give "-".
// Keys compare exactly, letter case included.
std::string DefaultDescription(std::string_view dotExtension);

// Date-and-time text: "2010-03-05  14:07:09" (year, month, day; two blanks; 24-hour time).
std::string DateTimeText(const CalendarTime& time);

// Number text with a comma between groups of three digits, whatever the locale: 0 -> "0",
// 1234567 -> "1,234,567", -1234 -> "-1,234".
std::string GroupedNumber(int64_t value);
