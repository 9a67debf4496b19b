// The texts of the database summary and the header listing.
#include "database/reports.h"

#include "database/record_engine.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

using ReportsTest = EngineTest;

// A header whose FileSize is given but whose content is not in the file (the scan visits it and
// ends there), to reach byte counts without writing them.
std::string HeaderAlone(int32_t id, int32_t activeFlag, int32_t fileSize) {
  // RecordBytes would set FileSize to the content's length, so the header is built directly and
  // its claimed size stands apart from the bytes written.
  return HeaderBytes(MakeHeader(id, activeFlag, fileSize));
}

TEST_F(ReportsTest, EmptyOrMissingDatabaseGivesNoFilesInBothReports) {
  // The order matters: the first pass needs the fresh data folder without a database file, and the
  // second leaves a zero-length one behind.
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "zero-length file" : "no file");
    if (exists) WriteBytes(Database(), "");
    EXPECT_EQ(DatabaseSummaryText(), "No files in database!");
    EXPECT_EQ(HeaderSummaryText(), "No files in database!");
  }
}

TEST_F(ReportsTest, SummaryOfThreeActiveAndOneDeletedRecord) {
  WriteBytes(Database(),
             RecordBytes(1, 1, PatternBytes(4000)) + RecordBytes(2, 0, PatternBytes(2048)) +
                 RecordBytes(3, 1, PatternBytes(6000)) + RecordBytes(4, 1, PatternBytes(240)));

  // Active bytes are 4,000 + 6,000 + 240 = 10,240 and four headers of 500 make 2,000; with the
  // deleted 2,048 the total is 14,288.
  EXPECT_EQ(DatabaseSummaryText(),
            "Active Files:  \t3\t10,240 bytes\r\n"
            "Deleted Files: \t1\t2,048 bytes\r\n"
            "Headers:       \t4\t2,000 bytes\r\n"
            "\r\n"
            "Database Size: 14,288 bytes");
}

TEST_F(ReportsTest, SummaryGroupsLargeNumbersAndCountsNoDeletedAsZero) {
  std::string bytes;
  // The empty records raise the header count past 1,000 without adding content: 1,234 x 500 =
  // 617,000, plus 1,234,567 gives 1,851,567.
  for (int id = 1; id < 1234; ++id) bytes += RecordBytes(id, 1, "");
  bytes += RecordBytes(1234, 1, PatternBytes(1234567));
  WriteBytes(Database(), bytes);

  EXPECT_EQ(DatabaseSummaryText(),
            "Active Files:  \t1,234\t1,234,567 bytes\r\n"
            "Deleted Files: \t0\t0 bytes\r\n"
            "Headers:       \t1,234\t617,000 bytes\r\n"
            "\r\n"
            "Database Size: 1,851,567 bytes");
}

TEST_F(ReportsTest, SummaryTotalDoesNotOverflowThirtyTwoBits) {
  // The lone header has to come last. The total, 2,147,483,647 + 3 + 2 x 500 = 2,147,484,650, is
  // above the largest int32_t, so the sum needs a wider type.
  WriteBytes(Database(), RecordBytes(1, 0, "abc") + HeaderAlone(2, 1, 2147483647));

  EXPECT_EQ(DatabaseSummaryText(),
            "Active Files:  \t1\t2,147,483,647 bytes\r\n"
            "Deleted Files: \t1\t3 bytes\r\n"
            "Headers:       \t2\t1,000 bytes\r\n"
            "\r\n"
            "Database Size: 2,147,484,650 bytes");
}

// A flag that is neither 0 nor 1 is damage: the summary counts such records on a line of their
// own, apart from the active and the deleted ones, and the header listing shows the flag beside
// "Active". A database without them keeps the five lines (the tests above).
TEST_F(ReportsTest, FlagsNeitherZeroNorOneAreCountedApartAndShownInTheListing) {
  WriteBytes(Database(), RecordBytes(1, 3, "xy") + RecordBytes(2, 1, "abc") +
                             RecordBytes(3, 0, "abcd") + RecordBytes(4, -1, PatternBytes(1000)) +
                             RecordBytes(5, 2, ""));

  EXPECT_EQ(DatabaseSummaryText(),
            "Active Files:  \t1\t3 bytes\r\n"
            "Deleted Files: \t1\t4 bytes\r\n"
            "Damaged Flags: \t3\t1,002 bytes\r\n"
            "Headers:       \t5\t2,500 bytes\r\n"
            "\r\n"
            "Database Size: 3,509 bytes");
  const std::string listing = HeaderSummaryText();
  EXPECT_NE(listing.find("\r\n1\r\nActive (flag 3)\r\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\r\n2\r\nActive\r\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\r\n3\r\nInactive\r\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\r\n4\r\nActive (flag -1)\r\n"), std::string::npos) << listing;
  EXPECT_EQ(listing.substr(listing.size() - 20), "\r\n5\r\nActive (flag 2)");
}

TEST_F(ReportsTest, HeaderListingHasOneParagraphPerRecordDeletedOnesIncluded) {
  // With FileSize 0 the bare header is already a complete record. Its path has no backslash, so
  // the listed name starts after the colon, and its own dates show that the file date comes before
  // the storage date.
  FileHeader deleted = MakeHeader(7, 0, 0, "d:notes");
  deleted.SetFileDate("2001-02-03  04:05:06");
  deleted.SetStorageDate("2011-12-13  14:15:16");
  WriteBytes(Database(), RecordBytes(12, 1, PatternBytes(1234), "c:\\docs\\my report.txt") +
                             HeaderBytes(deleted));

  EXPECT_EQ(HeaderSummaryText(),
            "File Headers"
            "\r\n\r\nmy report.txt\r\n1,234 bytes\r\n2010-03-05  14:07:09\r\n2010-03-06  09:15:00"
            "\r\n12\r\nActive"
            "\r\n\r\nnotes\r\n0 bytes\r\n2001-02-03  04:05:06\r\n2011-12-13  14:15:16"
            "\r\n7\r\nInactive");
}

}  // namespace
