// Reading the update server's replies and writing the requests: the version number, the
// Content-Length, the body split at the first empty line however the reply arrives, the
// progress bar's position, and the exact request lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/ansi_text.h"
#include "state/leading_number.h"
#include "update/http_exchange.h"
#include "update/update_download.h"
#include "update/update_reply.h"

namespace {

// Blanks and tabs before the number are skipped but a line break is not, so "\r\n1.10" gives 0.
// Reading stops at the first character that cannot continue a plain decimal: "1.2.3" gives 1.2 and
// "1e5" gives 1, not 100000. A sign, a letter or a lone point at the start gives 0, the same value
// as empty text.
TEST(LeadingNumber, ReadsTheDecimalNumberAtTheStart) {
  const struct {
    const wchar_t* text;
    double value;
  } cases[] = {
      {L"1.10", 1.1},
      {L"1.09", 1.09},
      {L"1.085\r\n", 1.085},
      {L"  2.5 beta", 2.5},
      {L"\t3", 3},
      {L".5", 0.5},
      {L"7.", 7},
      {L"1.2.3", 1.2},
      {L"0012.50", 12.5},
      {L"", 0},
      {L"v1.10", 0},
      {L"-1.5", 0},
      {L"+2", 0},
      {L".", 0},
      {L"\r\n1.10", 0},
      {L"1e5", 1},
      {L"12345678901", 12345678901.0},
  };
  for (const auto& c : cases) {
    // Values such as 1.085 have no exact binary form, so the comparison allows the last few bits
    // to differ.
    EXPECT_DOUBLE_EQ(LeadingNumber(c.text, NumberText::Version), c.value) << ToAnsi(c.text);
  }
}

TEST(LeadingNumber, ComparesVersionsAsNumbersNotAsText) {
  EXPECT_GT(LeadingNumber(L"1.10", NumberText::Version),
            LeadingNumber(L"1.09", NumberText::Version));
  // Taken as separate fields, 85 would beat 9 and make 1.085 the newer version; as decimals 1.085
  // is below 1.09.
  EXPECT_LT(LeadingNumber(L"1.085", NumberText::Version),
            LeadingNumber(L"1.09", NumberText::Version));
  // Compared exactly: the trailing zero must not shift the result by even one bit, or an equal
  // version would look newer or older.
  EXPECT_EQ(LeadingNumber(L"1.090", NumberText::Version),
            LeadingNumber(L"1.09", NumberText::Version));
  // As text "10.0" sorts before "9.99", because '1' comes before '9'.
  EXPECT_GT(LeadingNumber(L"10.0", NumberText::Version),
            LeadingNumber(L"9.99", NumberText::Version));
}

TEST(VersionReplyText, KeepsAtMost259CharactersUpToAZeroByte) {
  EXPECT_EQ(VersionReplyText(std::string(300, 'a')), std::wstring(259, L'a'));
  // The length 17 is given because a plain C string would end at the zero byte: 4 for "head", 4
  // for the line breaks, 4 for "1.10", 1 zero byte and 4 for "junk".
  EXPECT_EQ(VersionReplyText(std::string("head\r\n\r\n1.10\0junk", 17)), L"head\r\n\r\n1.10");
  EXPECT_EQ(VersionReplyText(""), L"");
}

// An empty line means "\r\n\r\n"; two bare "\n" do not count. Later empty lines stay in the
// result, and a text without one gives an empty result, not the whole text.
TEST(TextAfterEmptyLine, TakesWhatFollowsTheFirstEmptyLine) {
  EXPECT_EQ(TextAfterEmptyLine(L"HTTP/1.0 200 OK\r\nA: b\r\n\r\n1.10\r\n\r\n2"), L"1.10\r\n\r\n2");
  EXPECT_EQ(TextAfterEmptyLine(L"HTTP/1.0 200 OK\r\n\r\n"), L"");
  EXPECT_EQ(TextAfterEmptyLine(L"HTTP/1.0 200 OK\r\n1.10"), L"");
  EXPECT_EQ(TextAfterEmptyLine(L"\n\n1.10"), L"");
}

// The code must be exactly 200 and be followed by a blank or a line break, so "2000" fails, and so
// does "HTTP/1.0 200" with nothing after it. The match is case-sensitive and starts at the first
// character.
TEST(HasOkStatus, IsOnlyTheSuccessStatusLineOfHttp10Or11) {
  const struct {
    std::string reply;
    bool ok;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\n\r\n1.10", true},
      {"HTTP/1.1 200 OK\r\n\r\n1.10", true},
      {"HTTP/1.0 200\r\n\r\n1.10", true},
      {"HTTP/1.0 404 Not Found\r\n\r\n1.10", false},
      {"HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n1.10", false},
      {"HTTP/1.0 500 OK 200\r\n\r\n", false},
      {"HTTP/1.0 2000 OK\r\n\r\n", false},
      {"HTTP/2.0 200 OK\r\n\r\n", false},
      {"http/1.0 200 OK\r\n\r\n", false},
      {" HTTP/1.0 200 OK\r\n\r\n", false},
      {"HTTP/1.0 200", false},
      {"1.10", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasOkStatus(c.reply), c.ok) << c.reply;
}

// 0 stands for no offer: it is the result when the status is not a success, when no status line
// comes first, and when no empty line separates headers from body.
TEST(OfferedVersion, IsReadOnlyFromASuccessfulReply) {
  EXPECT_DOUBLE_EQ(OfferedVersion("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n1.10"), 1.1);
  EXPECT_DOUBLE_EQ(OfferedVersion("HTTP/1.1 200 OK\r\n\r\n1.085\r\n"), 1.085);
  EXPECT_EQ(OfferedVersion("HTTP/1.0 404 Not Found\r\n\r\n1.10"), 0);
  EXPECT_EQ(OfferedVersion("\r\n\r\n1.10"), 0);
  EXPECT_EQ(OfferedVersion("HTTP/1.0 200 OK\r\n1.10"), 0);
}

TEST(ContentLength, ReadsTheHeaderOfASuccessfulReplyInAnyCaseRounded) {
  const struct {
    // The last row holds a zero byte, so its length is passed explicitly: 17 for the status line,
    // 6 for the X line and 19 for the length line make 42.
    std::string reply;
    double length;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 120160\r\n\r\n", 120160},
      {"HTTP/1.1 200 OK\r\nContent-Length: 120160\r\n\r\n", 120160},
      {"HTTP/1.0 200 OK\r\nContent-Length:77", 77},
      {"HTTP/1.0 200 OK\r\nContent-Length: 10.5\r\n", 10},  // a half goes to the even neighbour
      {"HTTP/1.0 200 OK\r\nContent-Length: 11.5\r\n", 12},
      {"HTTP/1.0 200 OK\r\ncontent-length: 120160\r\n\r\n", 120160},
      {"HTTP/1.0 200 OK\r\nCONTENT-LENGTH: 120160\r\n\r\n", 120160},
      {"HTTP/1.0 200 OK\r\nServer: x\r\ncOnTeNt-LeNgTh:\t99\r\n\r\n", 99},
      {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", 0},
      {"HTTP/1.0 200 OK\r\nContent-Length:\r\n5\r\n", 0},
      // Only a header line of that name: not another header that ends in it, nor the body.
      {"HTTP/1.0 200 OK\r\nX-Content-Length: 9\r\n\r\n", 0},
      {"HTTP/1.0 200 OK\r\n\r\nContent-Length: 9\r\n", 0},
      {"HTTP/1.0 404 Not Found\r\nContent-Length: 1200\r\n\r\n", 0},
      {"HTTP/1.1 302 Found\r\nContent-Length: 1200\r\n\r\n", 0},
      {"Content-Length: 1200\r\n\r\n", 0},
      {"", 0},
      {std::string("HTTP/1.0 200 OK\r\nX: \0\r\nContent-Length: 9\r\n", 42), 9},  // kept whole
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContentLength(c.reply), c.length) << c.reply;
  }
}

// An expected size of 0 gives 0 percent instead of a division by zero. Halves show the rounding: 5
// of 1000 is 0.5 and gives 0, 15 of 1000 is 1.5 and gives 2. The cap at 100 must also hold for
// UINT64_MAX of 1, whose percentage fits no int.
TEST(DownloadPercent, RoundsToTheNearestAndStaysWithinTheBar) {
  const struct {
    uint64_t received;
    double expected;
    int percent;
  } cases[] = {
      {0, 1000, 0},
      {6, 1000, 1},
      {4, 1000, 0},
      {500, 1000, 50},
      {5, 1000, 0},
      {15, 1000, 2},  // a half goes to the even neighbour
      {1000, 1000, 100},
      {1100, 1000, 100},
      {1, 0.0, 0},
      {4096, 1, 100},
      {3000000000ull, 4000000000.0, 75},  // beyond 32 bits
      {UINT64_MAX, 1, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DownloadPercent(c.received, c.expected), c.percent)
        << c.received << " of " << c.expected;
  }
}

// The body must not depend on where the pieces of the reply happen to be cut.
TEST(ReplyBodyFilter, FindsTheFirstEmptyLineAcrossAnyCut) {
  const std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nMZ\r\n\r\nbody";
  const std::string body = "MZ\r\n\r\nbody";
  // Both cuts run from 0 to the full length and may coincide, so empty pieces are fed at the
  // start, in the middle and at the end.
  for (size_t first = 0; first <= reply.size(); ++first) {
    for (size_t second = first; second <= reply.size(); ++second) {
      // A filter remembers what it has been fed, so each pair of cuts needs a new one.
      ReplyBodyFilter filter;
      std::string got = filter.Feed(reply.substr(0, first));
      got += filter.Feed(reply.substr(first, second - first));
      got += filter.Feed(reply.substr(second));
      ASSERT_EQ(got, body) << "cut at " << first << " and " << second;
    }
  }
}

TEST(ReplyBodyFilter, KnowsTheStatusOnceTheBodyBegins) {
  const struct {
    const char* reply;
    bool ok;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\n\r\nMZ", true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nMZ", true},
      {"HTTP/1.0 404 Not Found\r\n\r\nMZ", false},
      {"HTTP/1.0 200\r\n\r\n", true},
      {"\r\n\r\nMZ", false},
  };
  for (const auto& c : cases) {
    const std::string reply = c.reply;
    // One byte at a time: the status line must not depend on how the reply is cut.
    ReplyBodyFilter filter;
    for (char byte : reply) filter.Feed(std::string(1, byte));
    // The body counts as begun once the empty line is complete, even when no body byte follows, as
    // in the row that ends there.
    EXPECT_TRUE(filter.InBody()) << reply;
    EXPECT_EQ(filter.StatusOk(), c.ok) << reply;
  }
}

TEST(ReplyBodyFilter, GivesNothingWithoutAnEmptyLine) {
  ReplyBodyFilter filter;
  std::string got;
  // The empty line is spread over three pieces and ends at the "\n" of "\nx", so the x in that
  // same piece is already body.
  for (const char* piece : {"HTTP/1.0 200 OK\r\n", "\r", "\nx", "yz"}) got += filter.Feed(piece);
  EXPECT_EQ(got, "xyz");

  ReplyBodyFilter none;
  got.clear();
  // The x breaks the match after "\r\n\r", and the later "\n\r\n" lacks its leading "\r", so no
  // empty line is ever completed.
  for (const char* piece : {"HTTP/1.0 200 OK\r\n", "\r", "x\n", "\r\n"}) got += none.Feed(piece);
  EXPECT_EQ(got, "");
}

// The vectors must match in content, order and count. The version and size requests have two
// blanks on each side of the address and two empty lines; the download request has single blanks
// and one empty line.
TEST(RequestLines, AreTheThreeRequestsLineByLine) {
  const std::wstring ver = L"http://updates.example/files/tool.ver";
  const std::wstring nw = L"http://updates.example/files/tool.new";
  EXPECT_EQ(VersionRequestLines(ver),
            (std::vector<std::string>{"GET  http://updates.example/files/tool.ver  HTTP/1.0\r\n",
                                      "\r\n", "\r\n"}));
  EXPECT_EQ(SizeRequestLines(nw),
            (std::vector<std::string>{"HEAD  http://updates.example/files/tool.new  HTTP/1.0\r\n",
                                      "\r\n", "\r\n"}));
  EXPECT_EQ(
      DownloadRequestLines(nw),
      (std::vector<std::string>{"GET http://updates.example/files/tool.new HTTP/1.0\r\n", "\r\n"}));
}

}  // namespace
