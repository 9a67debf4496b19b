// The words for a record whose seal no longer matches it, as Verify Database and compaction say
// them. Text only: nothing is read or shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/file_header.h"
#include "database/record_seal.h"

// "name.txt (File ID 42, byte offset 1,002)": the record's file name with its capitals.
std::wstring SealRecordLine(const FileHeader& header, int64_t headerAt);

// One line per record that no longer matches its seal, each after a line break: its
// SealRecordLine and what changed.
std::wstring SealMismatchLines(const std::vector<SealMismatch>& mismatches);
