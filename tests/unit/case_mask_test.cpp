// The letter-case mask: one bit for each byte of OriginalPath that was a capital as the path was
// given, written by comparison with the stored lower-case text, covered by the seal.
#include "database/case_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/record_seal.h"

namespace {

FileHeader HeaderFor(const std::string& stored) {
  FileHeader header;
  header.SetOriginalPath(stored);
  return header;
}

std::vector<size_t> Capitals(const FileHeader& header) {
  std::vector<size_t> marked;
  for (size_t i = 0; i < kCaseMaskBits + 8; ++i) {
    if (WasCapital(header, i)) marked.push_back(i);
  }
  return marked;
}

TEST(CaseMask, MarksEveryByteTheLowerCasingChangedAndNothingElse) {
  const struct {
    const char* what;
    std::string given, stored;
    std::vector<size_t> capitals;
  } cases[] = {
      {"ASCII", "C:\\Docs\\Report-2010.PDF", "c:\\docs\\report-2010.pdf", {0, 3, 8, 20, 21, 22}},
      {"Western European (ANSI bytes)",
       "c:\\\xdc"
       "bersicht \xc4rzte.txt",
       "c:\\\xfc"
       "bersicht \xe4rzte.txt",
       {3, 13}},
      {"no capitals", "c:\\all\\lower.txt", "c:\\all\\lower.txt", {}},
      // A path the lower-casing did not map byte for byte: nothing can be matched.
      {"lengths differ", "C:\\A\\X.TXT", "c:\\a\\xx.txt", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileHeader header = HeaderFor(c.stored);
    SetCaseMask(header, c.given);
    EXPECT_EQ(Capitals(header), c.capitals);
  }
}

TEST(CaseMask, HasABitForEachOfTheLongestPathsBytes) {
  const std::string stored = "c:\\" + std::string(256, 'a');
  ASSERT_EQ(stored.size(), 259u);
  std::string given = stored;
  given[258] = 'A';
  given[0] = 'C';
  FileHeader header = HeaderFor(stored);
  SetCaseMask(header, given);
  EXPECT_EQ(Capitals(header), (std::vector<size_t>{0, 258}));
}

// A new mask replaces the old one; a header without one (stored before) has none.
TEST(CaseMask, IsRewrittenWholeAndZeroWithoutOne) {
  FileHeader header = HeaderFor("c:\\a.txt");
  EXPECT_EQ(Capitals(header), std::vector<size_t>{});
  SetCaseMask(header, "C:\\A.TXT");
  EXPECT_EQ(Capitals(header), (std::vector<size_t>{0, 3, 5, 6, 7}));
  SetCaseMask(header, "c:\\A.txt");
  EXPECT_EQ(Capitals(header), std::vector<size_t>{3});
}

// The seal covers the mask: a mask written before the seal keeps the record intact, a bit that
// flips afterwards is a change of the record's fixed fields.
TEST(CaseMask, IsCoveredByTheSeal) {
  FileHeader header = HeaderFor("c:\\docs\\report.pdf");
  SetCaseMask(header, "C:\\Docs\\Report.PDF");
  SealHeader(header, Sha256Digest{});
  EXPECT_EQ(HeaderSealState(header), SealState::Intact);
  header.bytes[size_t(header_layout::kCaseMask.offset)] ^= 0x02;
  EXPECT_EQ(HeaderSealState(header), SealState::FieldsChanged);
}

}  // namespace
