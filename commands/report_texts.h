// The texts a command builds for the user out of many parts: a capped list of failures, why a
// common dialog failed, a name short enough for the progress window. Text only: nothing is shown.
#pragma once

#include <string>
#include <vector>

// How many lines a failure report names at most: more would make it taller than the screen.
constexpr size_t kReportLinesMax = 20;

// The lines of a failure report, one per line: at most kReportLinesMax of them, then
// "... and n more", so that a report of thousands still fits on the screen.
std::wstring ReportLines(const std::vector<std::wstring>& lines);

// Why a common dialog (GetOpenFileNameW, GetSaveFileNameW) returned FALSE with a non-zero
// CommDlgExtendedError code: "the Save As dialog failed with error 0x3003".
std::wstring DialogFailureText(const std::wstring& dialog, unsigned long code);

// The file name of a path (the text after its last "\", "/" or ":"), cut in the middle with
// "..." when longer than 48 characters, as the progress window shows it.
std::wstring ShortNameForProgress(const std::wstring& path);
