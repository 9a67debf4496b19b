// The words for a record whose seal no longer matches it, as Verify Database, compaction and every
// checked write say them. Text only: nothing is read or shown.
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

// Why a write of record id's content to path failed, for the user: for StoredCopyChanged the
// record's File ID and that the stored copy has changed since it was stored, otherwise the
// writers' own text (WriteFailureText of commands/own_files.h).
std::wstring ContentWriteFailureText(const std::wstring& path, IoError error, int32_t id);
