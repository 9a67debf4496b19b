// Which letters of a record's OriginalPath were capitals when it was stored. OriginalPath is kept
// lower-cased, as every reader of the format expects (comparisons, the search, backup-copy names);
// the mask in Reserved (CaseMask, file_header.h) keeps one bit for each of its bytes: bit i (byte
// i / 8 of the mask, least significant bit first) is set when byte i of the path as it was given
// differs from the stored one, which the lower-casing changed. The seal's check covers the mask.
// A record without a mask (stored before, or by an earlier version) has every bit zero.
#pragma once

#include <cstddef>
#include <string_view>

#include "database/file_header.h"

// The most path bytes the mask has bits for (every byte OriginalPath can hold).
constexpr size_t kCaseMaskBits = size_t(header_layout::kCaseMask.width) * 8;
static_assert(kCaseMaskBits >= size_t(header_layout::kOriginalPath.width - 1),
              "a bit for every byte of OriginalPath");

// Writes the mask of header's OriginalPath against givenPath, the same path in the letter case it
// was given (ANSI text, as OriginalPath). When the two differ in length (the lower-casing did not
// map byte for byte) no byte can be matched and the mask stays zero.
void SetCaseMask(FileHeader& header, std::string_view givenPath);

// Whether byte index of OriginalPath was a capital.
bool WasCapital(const FileHeader& header, size_t index);
