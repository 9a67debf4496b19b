// The profile format read and written whole through the file seam, for the builds that have no
// profile functions (platform/profile_file.h says the rules).
#include <optional>
#include <string>
#include <vector>

#include "platform/ansi_text.h"
#include "platform/file.h"
#include "platform/profile_file.h"

namespace {

// The file's lines without their line ends; nothing when the file cannot be read.
std::optional<std::vector<std::wstring>> LinesOf(const std::wstring& file) {
  DiskFile handle;
  if (FileOpen(ToUtf8(file), OpenMode::ReadShared, handle) != IoError::None) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  size_t got = 0;
  IoError error;
  while ((error = FileRead(handle, chunk, sizeof chunk, &got)) == IoError::None && got > 0) {
    bytes.append(chunk, got);
  }
  FileClose(handle);
  if (error != IoError::None) return std::nullopt;
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(FromAnsi(line));
    start = end + 1;
  }
  return lines;
}

std::wstring Trimmed(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return std::wstring();
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

bool SameText(const std::wstring& a, const std::wstring& b) { return LowerCase(a) == LowerCase(b); }

// The section a line opens ("[name]"), or nothing.
std::optional<std::wstring> SectionOf(const std::wstring& line) {
  const std::wstring text = Trimmed(line);
  if (text.size() < 2 || text.front() != L'[') return std::nullopt;
  const size_t close = text.find(L']');
  if (close == std::wstring::npos) return std::nullopt;
  return Trimmed(text.substr(1, close - 1));
}

// Where key's line is in section (or, when it has none, where the section's last line is),
// and whether the section is there at all.
struct Place {
  bool sectionFound = false;
  std::optional<size_t> keyLine;
  size_t sectionEnd = 0;  // one past the section's last line that is not blank
};

Place PlaceOf(const std::vector<std::wstring>& lines, const wchar_t* section, const wchar_t* key) {
  Place place;
  bool inSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (const std::optional<std::wstring> name = SectionOf(lines[i])) {
      if (inSection) break;
      inSection = SameText(*name, section);
      if (inSection) {
        place.sectionFound = true;
        place.sectionEnd = i + 1;
      }
      continue;
    }
    if (!inSection) continue;
    if (!Trimmed(lines[i]).empty()) place.sectionEnd = i + 1;
    const size_t equals = lines[i].find(L'=');
    if (equals != std::wstring::npos && SameText(Trimmed(lines[i].substr(0, equals)), key)) {
      place.keyLine = i;
      return place;
    }
  }
  return place;
}

}  // namespace

std::wstring ProfileValue(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                          const wchar_t* defaultValue, size_t most) {
  const std::optional<std::vector<std::wstring>> lines = LinesOf(file);
  const Place place = lines ? PlaceOf(*lines, section, key) : Place();
  if (!place.keyLine) return std::wstring(defaultValue).substr(0, most);
  const std::wstring& line = (*lines)[*place.keyLine];
  std::wstring value = Trimmed(line.substr(line.find(L'=') + 1));
  if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value.substr(0, most);
}

bool SetProfileValue(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                     const std::wstring& value) {
  std::vector<std::wstring> lines = LinesOf(file).value_or(std::vector<std::wstring>());
  const Place place = PlaceOf(lines, section, key);
  const std::wstring line = std::wstring(key) + L"=" + value;
  if (place.keyLine) {
    lines[*place.keyLine] = line;
  } else if (place.sectionFound) {
    lines.insert(lines.begin() + std::ptrdiff_t(place.sectionEnd), line);
  } else {
    lines.push_back(L"[" + std::wstring(section) + L"]");
    lines.push_back(line);
  }
  std::string bytes;
  for (const std::wstring& text : lines) bytes += ToAnsi(text) + "\r\n";
  DiskFile handle;
  IoError error = FileOpen(ToUtf8(file), OpenMode::Emptied, handle);
  if (error == IoError::None) error = FileWrite(handle, bytes.data(), bytes.size());
  FileClose(handle);
  return error == IoError::None;
}

// Every value is in the file once it is set: there is no cache.
void FlushProfileValues(const std::wstring&) {}
