#include "state/original_case.h"

#include <windows.h>

#include "database/case_mask.h"
#include "state/ansi_text.h"

char AnsiCapitalOf(char lower) {
  const std::wstring wide = FromAnsi(std::string(1, lower));
  if (wide.size() != 1) return lower;
  std::wstring capital = wide;
  CharUpperBuffW(capital.data(), 1);
  const std::string narrow = ToAnsi(capital);
  // The capital must be one byte of the code page (one it lacks comes back as "?") that
  // lower-cases to exactly the stored byte.
  if (narrow.size() != 1 || ToAnsi(LowerCase(FromAnsi(narrow))) != std::string(1, lower)) {
    return lower;
  }
  return narrow[0];
}

std::string OriginalPathWithCapitals(const FileHeader& header) {
  std::string path = header.OriginalPath();
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsDBCSLeadByte(BYTE(path[i]))) {
      ++i;  // and its trail byte
      continue;
    }
    if (WasCapital(header, i)) path[i] = AnsiCapitalOf(path[i]);
  }
  return path;
}
