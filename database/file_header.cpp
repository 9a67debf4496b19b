/*
 * Reads and writes header fields in place: each accessor hands its layout entry to a text or
 * number helper that works directly on the header's byte array. Nothing is cached, so a getter
 * sees what the last setter wrote, and a header filled with raw bytes from disk needs no parsing
 * step. The remaining functions derive field values and display text from their arguments alone.
 * Cutting to the field's width happens when text is put into the header, except for extensions,
 * which are already cut when taken from a path.
 */
#include "database/file_header.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using header_layout::Field;

// Little-endian 32-bit fields, byte by byte, so the layout does not depend on the host.
int32_t GetInt32LE(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more shifted as
  // a signed int would overflow. FF FF FF FF gives 0xFFFFFFFF, which becomes -1.
  const uint32_t value =
      uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return static_cast<int32_t>(value);
}

void PutInt32LE(uint8_t* p, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

std::string GetText(const FileHeader& header, Field field) {
  const char* start = reinterpret_cast<const char*>(header.bytes.data() + field.offset);
  // The search is bounded by the field's width, so a damaged field without a NUL yields all its
  // bytes instead of running on into the next field.
  const void* nul = std::memchr(start, 0, size_t(field.width));
  const size_t length = nul ? size_t(static_cast<const char*>(nul) - start) : size_t(field.width);
  return std::string(start, length);
}

void PutText(FileHeader& header, Field field, std::string_view text) {
  // One byte is kept for the NUL: "properties" in the 10-byte FileExt is stored as "propertie".
  const size_t length = std::min(text.size(), size_t(field.width - 1));
  uint8_t* start = header.bytes.data() + field.offset;
  // An empty view may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (length > 0) std::memcpy(start, text.data(), length);
  start[length] = 0;
}

int32_t GetNumber(const FileHeader& header, Field field) {
  return GetInt32LE(header.bytes.data() + field.offset);
}

void PutNumber(FileHeader& header, Field field, int32_t value) {
  PutInt32LE(header.bytes.data() + field.offset, value);
}

// The final component starts after the last backslash or colon ("c:notes.txt" names notes.txt).
size_t FinalComponentStart(std::string_view path) {
  // A forward slash does not separate components here. A path ending in a separator gives its own
  // length, which substr accepts and turns into an empty name.
  const size_t separator = path.find_last_of("\\:");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace

std::string FileHeader::OriginalPath() const {
  return GetText(*this, header_layout::kOriginalPath);
}
std::string FileHeader::FileExt() const { return GetText(*this, header_layout::kFileExt); }
int32_t FileHeader::FileSize() const { return GetNumber(*this, header_layout::kFileSize); }
std::string FileHeader::FileDate() const { return GetText(*this, header_layout::kFileDate); }
std::string FileHeader::StorageDate() const { return GetText(*this, header_layout::kStorageDate); }
int32_t FileHeader::FileID() const { return GetNumber(*this, header_layout::kFileID); }
int32_t FileHeader::ActiveFlag() const { return GetNumber(*this, header_layout::kActiveFlag); }
std::string FileHeader::Description() const { return GetText(*this, header_layout::kDescription); }

void FileHeader::SetOriginalPath(std::string_view text) {
  PutText(*this, header_layout::kOriginalPath, text);
}
void FileHeader::SetFileExt(std::string_view text) {
  PutText(*this, header_layout::kFileExt, text);
}
void FileHeader::SetFileSize(int32_t value) { PutNumber(*this, header_layout::kFileSize, value); }
void FileHeader::SetFileDate(std::string_view text) {
  PutText(*this, header_layout::kFileDate, text);
}
void FileHeader::SetStorageDate(std::string_view text) {
  PutText(*this, header_layout::kStorageDate, text);
}
void FileHeader::SetFileID(int32_t value) { PutNumber(*this, header_layout::kFileID, value); }
void FileHeader::SetActiveFlag(int32_t value) {
  PutNumber(*this, header_layout::kActiveFlag, value);
}
void FileHeader::SetDescription(std::string_view text) {
  PutText(*this, header_layout::kDescription, text);
}

bool IsDamagedActiveFlag(int32_t flag) { return flag != 0 && flag != 1; }

bool ShownInView(int32_t activeFlag, int32_t viewDeleted) {
  return viewDeleted == 0 ? activeFlag == 1 : viewDeleted == 1 && activeFlag != 1;
}

std::string ExtensionOfPath(std::string_view path) {
  constexpr size_t kLongestPath = 260;
  constexpr size_t kLongestExtension = header_layout::kFileExt.width - 1;
  if (path.size() > kLongestPath) return std::string();
  // The dot is sought in the final component only, so "c:\my.dir\readme" has no extension. With a
  // trailing dot, dot + 1 equals the name's length and the result is empty.
  const std::string_view name = path.substr(FinalComponentStart(path));
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string();
  return std::string(name.substr(dot + 1, kLongestExtension));
}

std::string FileNameOfPath(std::string_view path) {
  return std::string(path.substr(FinalComponentStart(path)));
}

const std::vector<FileType>& FileTypes() {
  static const std::vector<FileType> kFileTypes = {
      {".bas", "Source Code"},        {".inc", "Include File"},
      {".htm", "Hypertext Web Page"}, {".dll", "Dynamic Link Library"},
      {".txt", "Text File"},          {".bat", "Batch File"},
      {".exe", "Executable"},         {".ini", "Initialization File"},
      {".wav", "Sound File"},         {".mp3", "Sound File"},
      {".avi", "Video File"},         {".wmf", "Video File"},
      {".mpg", "Video File"},         {".zip", "Compressed Data"},
      {".doc", "MS Word Document"},   {".ppt", "MS PowerPoint Document"},
      {".xls", "MS Excel Document"},  {".pdf", "Portable Document File"},
      {".ico", "Icon File"},          {".chm", "Help File"},
      {".hlp", "Help File"},          {".png", "Image File"},
      {".jpg", "Image File"},         {".gif", "Image File"},
      {".bmp", "Image File"},
  };
  return kFileTypes;
}

std::string DefaultDescription(std::string_view dotExtension) {
  // Looked up in this order; the first exact match (letter case included) wins.
  for (const FileType& type : FileTypes()) {
    if (dotExtension == type.key) return type.description;
  }
  return "-";
}

std::string DateTimeText(const CalendarTime& time) {
  // Six numbers of at most 11 characters, 6 separators and the NUL need 73 bytes, so even
  // nonsensical values fit.
  char text[96];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d  %02d:%02d:%02d", time.year, time.month,
                time.day, time.hour, time.minute, time.second);
  return text;
}

std::string GroupedNumber(int64_t value) {
  // The magnitude as unsigned, so that the most negative value has one too.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits;
  int inGroup = 0;
  do {
    // Digits are gathered lowest first, and a comma is added only once another digit is certain to
    // follow, so 123 gets none. For -1234 the buffer grows to "432,1-" and is reversed into
    // "-1,234".
    if (inGroup == 3) {
      digits.push_back(',');
      inGroup = 0;
    }
    digits.push_back(char('0' + magnitude % 10));
    magnitude /= 10;
    ++inGroup;
  } while (magnitude != 0);
  if (value < 0) digits.push_back('-');
  return std::string(digits.rbegin(), digits.rend());
}
