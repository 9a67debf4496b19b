// The record header's byte encoding and the rules that derive its fields from a path, a time and
// a number.
#include "database/file_header.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <string>

namespace {

// Checks the record header in memory, with no disk involved: where each number's bytes lie, how
// text fields are cut and terminated within their width, and how an extension, a file name, a
// description, a date text and a grouped number are derived. The text field tests share one
// constant table of fields; apart from that each test builds its own header or cases, so their
// order does not matter.
TEST(FileHeaderLayout, NumbersAreLittleEndianAtTheirOffsets) {
  FileHeader header;
  header.SetFileSize(1234);
  header.SetFileID(7);
  header.SetActiveFlag(-2);
  const auto& b = header.bytes;
  // 1234 is 0x04D2, so the low byte 0xD2 comes first at 270 and 0x04 follows at 271.
  EXPECT_EQ(b[270], 0xD2);
  EXPECT_EQ(b[271], 0x04);
  EXPECT_EQ(b[272], 0x00);
  EXPECT_EQ(b[273], 0x00);
  EXPECT_EQ(b[318], 0x07);
  EXPECT_EQ(b[321], 0x00);
  // -2 in two's complement is 0xFFFFFFFE: 0xFE in the lowest byte and 0xFF in the three above it.
  EXPECT_EQ(b[322], 0xFE);
  EXPECT_EQ(b[325], 0xFF);
  EXPECT_EQ(header.FileSize(), 1234);
  EXPECT_EQ(header.FileID(), 7);
  EXPECT_EQ(header.ActiveFlag(), -2);
}

TEST(FileHeaderLayout, NumbersRoundTripTheirWholeRange) {
  // 255, 256 and 65536 sit where a value spills into the next byte; the negative values would come
  // back wrong if the sign were lost when the bytes are joined.
  for (const int32_t value : {0, 1, -1, 255, 256, 65536, INT32_MAX, INT32_MIN}) {
    FileHeader header;
    header.SetFileSize(value);
    header.SetFileID(value);
    header.SetActiveFlag(value);
    EXPECT_EQ(header.FileSize(), value);
    EXPECT_EQ(header.FileID(), value);
    EXPECT_EQ(header.ActiveFlag(), value);
  }
}

// Pairs a field's offset and width with pointers to its setter and getter, so one loop can put
// every row of the table through the same checks.
struct TextFieldCase {
  const char* name;
  header_layout::Field field;
  void (FileHeader::*set)(std::string_view);
  std::string (FileHeader::*get)() const;
};

const TextFieldCase kTextFields[] = {
    {"OriginalPath", header_layout::kOriginalPath, &FileHeader::SetOriginalPath,
     &FileHeader::OriginalPath},
    {"FileExt", header_layout::kFileExt, &FileHeader::SetFileExt, &FileHeader::FileExt},
    {"FileDate", header_layout::kFileDate, &FileHeader::SetFileDate, &FileHeader::FileDate},
    {"StorageDate", header_layout::kStorageDate, &FileHeader::SetStorageDate,
     &FileHeader::StorageDate},
    {"Description", header_layout::kDescription, &FileHeader::SetDescription,
     &FileHeader::Description},
};

TEST(FileHeaderText, LongTextIsCutToTheFieldWidthLessOneAndTerminated) {
  for (const TextFieldCase& c : kTextFields) {
    SCOPED_TRACE(c.name);
    FileHeader header;
    // A filler that is neither zero nor the text written, so a missing terminator or a write
    // beyond the field shows in the bytes.
    header.bytes.fill(0xAA);
    const std::string longText(size_t(c.field.width) + 50, 'x');
    (header.*c.set)(longText);
    EXPECT_EQ((header.*c.get)(), std::string(size_t(c.field.width - 1), 'x'));
    // The terminator takes the field's last byte: a width of 10 holds 9 characters and a zero at
    // offset + 9.
    EXPECT_EQ(header.bytes[size_t(c.field.offset + c.field.width - 1)], 0);
    // Nothing outside the field is touched.
    EXPECT_EQ(header.bytes[size_t(c.field.offset + c.field.width)], 0xAA);
    // A field at offset 0 has no byte before it to check.
    if (c.field.offset > 0) {
      EXPECT_EQ(header.bytes[size_t(c.field.offset - 1)], 0xAA);
    }
  }
}

TEST(FileHeaderText, TextOfExactlyWidthLessOneIsStoredWhole) {
  for (const TextFieldCase& c : kTextFields) {
    SCOPED_TRACE(c.name);
    FileHeader header;
    // The longest text that still leaves room for the terminator; one character more would be cut.
    const std::string text(size_t(c.field.width - 1), 'p');
    (header.*c.set)(text);
    EXPECT_EQ((header.*c.get)(), text);
  }
}

TEST(FileHeaderText, ShorterTextLeavesTheOldBytesAfterItsTerminatorAndReadsShort) {
  FileHeader header;
  header.SetDescription("A long description of this file");
  header.SetDescription("Short");
  EXPECT_EQ(header.Description(), "Short");
  const int at = header_layout::kDescription.offset;
  // "Short" fills bytes 0 to 4 of the field and its terminator lands on byte 5, over the "g" of
  // "long".
  EXPECT_EQ(header.bytes[size_t(at + 5)], 0);
  // In the first text "A long " takes bytes 0 to 6, so "description" starts at byte 7, beyond what
  // the second write touched.
  const char* left = reinterpret_cast<const char*>(header.bytes.data() + at + 7);
  EXPECT_EQ(std::string(left, 11), "description");  // what "A long description" left behind
}

TEST(FileHeaderText, ReaderNeverReadsPastAFieldWithoutTerminator) {
  FileHeader header;
  // With no zero anywhere in the header, only the field's width can end the read, so the getters
  // return all 10 and all 260 characters.
  header.bytes.fill('z');
  EXPECT_EQ(header.FileExt(), std::string(10, 'z'));
  EXPECT_EQ(header.OriginalPath(), std::string(260, 'z'));
}

struct PathCase {
  const char* path;
  const char* extension;
  const char* fileName;
};

TEST(PathFields, ExtensionAndFileNameFollowTheLastSeparatorAndDot) {
  // The long extension comes back as 9 characters, the FileExt width of 10 less its terminator,
  // while the file name is not cut. A leading dot, as in .profile, still starts an extension.
  const PathCase cases[] = {
      {"C:\\Docs\\notes.txt", "txt", "notes.txt"},
      {"c:\\src\\Makefile", "", "Makefile"},
      {"c:\\home\\.profile", "profile", ".profile"},
      {"c:\\web\\report.final.html", "html", "report.final.html"},
      {"c:\\pics\\photo.jpeg", "jpeg", "photo.jpeg"},
      {"c:\\old\\ARCHIVE.TXT", "TXT", "ARCHIVE.TXT"},
      {"c:\\a.dir\\noext", "", "noext"},    // a dot in a folder is not an extension
      {"c:notes.txt", "txt", "notes.txt"},  // the colon ends the drive part
      {"d:\\x\\trailing.", "", "trailing."},
      {"c:\\x\\abcdefghijkl.abcdefghijkl", "abcdefghi", "abcdefghijkl.abcdefghijkl"},
      {"plain.bat", "bat", "plain.bat"},
      {"", "", ""},
      {"c:\\folder\\", "", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtensionOfPath(c.path), c.extension);
    EXPECT_EQ(FileNameOfPath(c.path), c.fileName);
  }
}

TEST(PathFields, APathOver260CharactersHasNoExtension) {
  // The folder part is 3 + 250 + 1 = 254 characters, which leaves 260 - 254 - 4 = 2 for the name
  // before ".txt".
  const std::string folder = "c:\\" + std::string(250, 'f') + "\\";
  const std::string fits = folder + std::string(260 - folder.size() - 4, 'n') + ".txt";
  ASSERT_EQ(fits.size(), 260u);
  EXPECT_EQ(ExtensionOfPath(fits), "txt");
  // At 261 characters the extension is empty rather than cut, while the file name is still found.
  EXPECT_EQ(ExtensionOfPath(fits + "x"), "");
  EXPECT_EQ(FileNameOfPath(fits + "x"), fits.substr(folder.size()) + "x");
}

// A few rows, the first and the last of the table among them.
TEST(FileTypeTable, RepresentativeKeysGiveTheirDescriptions) {
  const std::pair<const char*, const char*> cases[] = {
      {".bas", "Source Code"}, {".txt", "Text File"},        {".ini", "Initialization File"},
      {".mp3", "Sound File"},  {".doc", "MS Word Document"}, {".bmp", "Image File"},
  };
  for (const auto& [key, description] : cases) {
    SCOPED_TRACE(key);
    EXPECT_EQ(DefaultDescription(key), description);
  }
}

// Every row can be found: its key is a dot and a lower-case extension that a store's FileExt can
// be, no earlier row with the same key hides it, and it describes the file with some text.
TEST(FileTypeTable, EveryKeyIsALowerCaseExtensionWithADescription) {
  // An empty table would let the loop below pass without checking a row.
  ASSERT_FALSE(FileTypes().empty());
  for (const FileType& type : FileTypes()) {
    SCOPED_TRACE(type.key);
    const std::string key = type.key;
    ASSERT_GE(key.size(), 2u);
    EXPECT_EQ(key[0], '.');
    // The casts to unsigned char matter: islower and isdigit are undefined for a negative char.
    for (const char c : key.substr(1)) {
      EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) ||
                  std::isdigit(static_cast<unsigned char>(c)))
          << "'" << c << "'";
    }
    // ExtensionOfPath cuts at 9 characters, so a key with a longer extension would not come back
    // equal and no stored file could match it.
    EXPECT_EQ("." + ExtensionOfPath("c:\\docs\\file" + key), key);
    EXPECT_STRNE(type.description, "");
    EXPECT_EQ(DefaultDescription(key), type.description);
  }
}

TEST(FileTypeTable, OnlyExactKeysMatch) {
  for (const char* key : {".TXT", ".Txt", ".html", ".jpeg", ".docx", ".xlsx", ".", "", "txt",
                          " .txt", ".txt ", ".abcdefghi"}) {
    SCOPED_TRACE(key);
    // "-" is the answer for a key without a row; the lookup neither folds case nor trims blanks.
    EXPECT_EQ(DefaultDescription(key), "-");
  }
}

TEST(DateTimeTextFormat, FieldsAreZeroPaddedWithTwoBlanksBetweenDateAndTime) {
  // The year is padded to two digits and never cut: 5 gives "05" and 10000 keeps all five digits.
  const std::pair<CalendarTime, const char*> cases[] = {
      {{2010, 3, 5, 14, 7, 9}, "2010-03-05  14:07:09"},
      {{1999, 12, 31, 23, 59, 59}, "1999-12-31  23:59:59"},
      {{2024, 1, 1, 0, 0, 0}, "2024-01-01  00:00:00"},
      {{5, 1, 2, 3, 4, 5}, "05-01-02  03:04:05"},
      {{10000, 10, 10, 10, 10, 10}, "10000-10-10  10:10:10"},
  };
  for (const auto& [time, text] : cases) {
    EXPECT_EQ(DateTimeText(time), text);
  }
  // 10 characters of date, 2 blanks and 8 of time.
  EXPECT_EQ(DateTimeText({2010, 3, 5, 14, 7, 9}).size(), 20u);
}

TEST(GroupedNumberFormat, CommasSeparateGroupsOfThree) {
  // The sign does not count as a digit, so -999 gets no comma. INT64_MIN is the edge case: its
  // magnitude does not fit in int64_t, so plain negation would overflow.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {1234, "1,234"},
      {1234567, "1,234,567"},
      {2147483647, "2,147,483,647"},
      {-1234, "-1,234"},
      {-999, "-999"},
      {INT64_MAX, "9,223,372,036,854,775,807"},
      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(GroupedNumber(value), text);
  }
}

}  // namespace
