// Search: the header haystack, the text-type rule, the streaming matcher and the walk over one
// view of the database file.
#include <cctype>
#include <vector>

#include "database/record_engine.h"
#include "database/search_match.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

// The program lower-cases with the system's ANSI rules; ASCII is enough for these tests.
void AsciiLower(std::string& text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
}

TEST(HeaderHaystack, IsTheFourHeaderTextsLowerCasedWithOneBlankBetween) {
  FileHeader header = MakeHeader(42, 1, 9876, "c:\\Docs\\Report.txt");
  header.SetDescription("Quarterly Figures");

  EXPECT_EQ(HeaderHaystack(header, AsciiLower),
            "c:\\docs\\report.txt 2010-03-05  14:07:09 2010-03-06  09:15:00 quarterly figures");
}

TEST(IsTextType, FollowsTheExtensionAsSubstringRule) {
  struct Case {
    const char* path;
    const char* textTypes;
    bool textType;
  };
  const Case cases[] = {
      {"c:\\docs\\notes.txt", ".txt.bat.inc.bas", true},
      {"c:\\docs\\NOTES.BAT", ".txt.bat.inc.bas", true},    // the extension is lower-cased
      {"c:\\docs\\notes.txt", ".TXT", false},               // the list is not
      {"c:\\docs\\makefile", ".txt.bat.inc.bas", true},     // no extension counts as text
      {"c:\\my.docs\\makefile", ".txt.bat.inc.bas", true},  // a dot in a folder is no extension
      {"d:makefile", ".txt", true},
      {"c:\\docs\\makefile", "", false},  // an empty list holds nothing
      {"c:\\docs\\setup.exe", ".txt.bat.inc.bas", false},
      {"c:\\docs\\notes.tx", ".txt.bat.inc.bas", true},  // ".tx" occurs in ".txt"
      {"c:\\docs\\page.html", ".txt.bat.inc.bas", false},
      {"c:\\docs\\archive.txt.gz", ".txt.bat.inc.bas", false},  // only the last extension counts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTextType(c.path, c.textTypes, AsciiLower), c.textType)
        << c.path << " in " << c.textTypes;
  }
}

TEST(StreamMatcher, FindsTheTermWhereverThePiecesAreCut) {
  const std::string text = "the quick brown fox jumps over the lazy dog";
  for (const std::string term : {"quick brown", "fox", "t", "dog", "the quick brown fox jumps"}) {
    for (size_t cut1 = 0; cut1 <= text.size(); ++cut1) {
      for (size_t cut2 = cut1; cut2 <= text.size(); cut2 += 3) {
        StreamMatcher matcher(term);
        matcher.Feed(std::string_view(text).substr(0, cut1));
        matcher.Feed(std::string_view(text).substr(cut1, cut2 - cut1));
        matcher.Feed(std::string_view(text).substr(cut2));
        ASSERT_TRUE(matcher.Found()) << term << " cut at " << cut1 << ", " << cut2;
      }
    }
  }
}

TEST(StreamMatcher, FindsATermFedOneByteAtATimeAndNothingThatIsNotThere) {
  const std::string text = "abababac";
  StreamMatcher present("ababac"), absent("abac!");
  for (char c : text) {
    present.Feed(std::string_view(&c, 1));
    absent.Feed(std::string_view(&c, 1));
  }
  EXPECT_TRUE(present.Found());
  EXPECT_FALSE(absent.Found());
}

class SearchDatabaseTest : public EngineTest {
 protected:
  // File IDs of the records the search hands back, in order.
  std::vector<int32_t> Search(const std::string& term, int32_t viewDeleted = 0,
                              bool includeContent = false) {
    SearchQuery query;
    query.term = term;
    query.viewDeleted = viewDeleted;
    query.includeContent = includeContent;
    query.textTypes = ".txt.bat.inc.bas";
    query.lowerCase = AsciiLower;
    std::vector<int32_t> ids;
    EXPECT_EQ(
        SearchDatabase(query, [&](const FileHeader& header) { ids.push_back(header.FileID()); }),
        IoError::None);
    return ids;
  }
  using Ids = std::vector<int32_t>;
};

TEST_F(SearchDatabaseTest, MatchesHeaderFieldsButNotFileIdSizeOrExtensionField) {
  FileHeader header = MakeHeader(4242, 1, 0, "c:\\docs\\report.txt");
  header.SetFileExt("zzz");
  header.SetFileSize(0);
  WriteBytes(Database(), HeaderBytes(header) + RecordBytes(5, 1, PatternBytes(9876), "c:\\b.dat"));

  EXPECT_EQ(Search("report"), Ids{4242});
  EXPECT_EQ(Search(".txt"), Ids{4242});
  EXPECT_EQ(Search("text file"), (Ids{4242}));
  EXPECT_EQ(Search("09:15:00"), (Ids{4242, 5}));
  EXPECT_EQ(Search("txt 2010-03-05"), Ids{4242});  // path and file date across their blank
  EXPECT_EQ(Search("14:07:09 2010-03-06"), (Ids{4242, 5}));
  EXPECT_EQ(Search("4242"), Ids{});
  EXPECT_EQ(Search("9876"), Ids{});
  EXPECT_EQ(Search("zzz"), Ids{});
  EXPECT_EQ(Search("Text"), Ids{});  // the term is searched as given: the haystack is lower case
}

TEST_F(SearchDatabaseTest, FindsOnlyRecordsOfTheCurrentView) {
  WriteBytes(Database(), RecordBytes(1, 1, "", "c:\\a\\match1.txt") +
                             RecordBytes(2, 0, PatternBytes(700), "c:\\a\\match2.txt") +
                             RecordBytes(3, 1, "", "c:\\a\\match3.txt") +
                             RecordBytes(4, 5, "", "c:\\a\\match4.txt"));

  EXPECT_EQ(Search("match"), (Ids{1, 3}));
  EXPECT_EQ(Search("match", 1), (Ids{2, 4})) << "a damaged flag is among the deleted files";
}

TEST_F(SearchDatabaseTest, SearchesTextContentExactlyAsStoredOnlyWhenAsked) {
  WriteBytes(Database(), RecordBytes(1, 1, "Hello world", "c:\\a\\greeting.txt") +
                             RecordBytes(2, 1, "say hello", "c:\\a\\makefile") +
                             RecordBytes(3, 1, "hello again", "c:\\a\\program.exe") +
                             RecordBytes(4, 1, "well hello", "c:\\a\\last.bat"));

  EXPECT_EQ(Search("hello", 0, true), (Ids{2, 4}));
  EXPECT_EQ(Search("hello", 0, false), Ids{});
  EXPECT_EQ(Search("Hello", 0, true), Ids{1});
}

TEST_F(SearchDatabaseTest, FindsATermAcrossChunkAndHeaderContentBoundaries) {
  std::string content(2 * kContentChunkSize + 10, '.');
  content.replace(kContentChunkSize - 3, 6, "needle");
  content.replace(2 * kContentChunkSize - 1, 2, "xy");
  const std::string header = RecordBytes(2, 1, "startofcontent", "c:\\a\\b.txt");
  WriteBytes(Database(), RecordBytes(1, 1, content, "c:\\a\\big.txt") + header);

  EXPECT_EQ(Search("needle", 0, true), Ids{1});
  EXPECT_EQ(Search("xy", 0, true), Ids{1});
  // The description "Text File" ends the header part; the content follows without a blank.
  EXPECT_EQ(Search("text filestartof", 0, true), Ids{2});
  EXPECT_EQ(Search("text file start", 0, true), Ids{});
}

// The walk tells the bytes of the database walked, at every header and content chunk, and ends
// where progress asks it to, with the matches before that point handed over.
TEST_F(SearchDatabaseTest, ProgressThatAsksToStopEndsTheWalkThere) {
  const std::string first = RecordBytes(1, 1, "", "c:\\a\\match1.txt");
  const std::string big =
      RecordBytes(2, 1, std::string(2 * kContentChunkSize, '.'), "c:\\a\\b.txt");
  WriteBytes(Database(), first + big + RecordBytes(3, 1, "", "c:\\a\\match3.txt"));
  SearchQuery query;
  query.term = "match";
  query.includeContent = true;
  query.textTypes = ".txt";
  query.lowerCase = AsciiLower;
  std::vector<int64_t> told;
  query.progress = [&](int64_t done, int64_t) {
    told.push_back(done);
    return done >
           int64_t(first.size() + header_layout::kHeaderSize);  // inside the big record's content
  };
  Ids ids;
  EXPECT_EQ(
      SearchDatabase(query, [&](const FileHeader& header) { ids.push_back(header.FileID()); }),
      IoError::None);

  EXPECT_EQ(ids, Ids{1});
  EXPECT_EQ(told, (std::vector<int64_t>{
                      0, int64_t(first.size()),
                      int64_t(first.size() + header_layout::kHeaderSize + kContentChunkSize)}));
}

TEST_F(SearchDatabaseTest, EmptyOrMissingDatabaseFindsNothing) {
  EXPECT_EQ(Search("c:"), Ids{});
  WriteBytes(Database(), "");
  EXPECT_EQ(Search("c:"), Ids{});
}

}  // namespace
