// The texts of the two database reports: the summary of record and byte counts, and the listing of
// every header. Each text comes from one walk over all headers, whatever the list's view; content
// is skipped and nothing is written. Portable: the texts are ANSI bytes, the caller shows them.
#pragma once

#include <string>

// What both reports say when the walk found no header (an empty or missing file). A file that
// cannot be opened is reported as such, with the cause, and a walk that a failed read ended
// closes with a line that says so.
extern const char kNoFilesText[];  // "No files in database!"

// Five lines joined by CR LF: "Active Files:  " TAB count TAB bytes " bytes" (ActiveFlag 1), the
// same for "Deleted Files: " (ActiveFlag 0) and "Headers:       " (500 bytes each), an empty
// line, and "Database Size: " total " bytes". Records with a damaged ActiveFlag (neither 0 nor
// 1) are counted on a line of their own, "Damaged Flags: " after "Deleted Files: ", present only
// when there is one. Numbers are grouped with commas; sums are 64-bit, so the total never
// overflows.
std::string DatabaseSummaryText();

// "File Headers", then per header, in file order: CR LF CR LF file name, CR LF size " bytes",
// CR LF FileDate, CR LF StorageDate, CR LF FileID, CR LF "Active" (ActiveFlag not 0) or
// "Inactive"; a damaged ActiveFlag adds its value: "Active (flag 3)".
std::string HeaderSummaryText();
