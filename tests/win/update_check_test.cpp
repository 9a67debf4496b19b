// The "Online Update" command against a real HTTP/1.0 peer on a loopback address: the requests
// byte for byte, every message box with its text and flags, what happens to LocalNewFile, the
// files refused for their signature, product or version, the download's limits, and the accepted
// path with a file signed for the test and with an update published by the publishing tool. The
// peer runs on a thread of the test and serves canned replies or a published folder, one reply per
// connection.
#include <windows.h>
#include <winsock2.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "tests/support/gui_harness.h"
#include "tests/support/message_box_recorder.h"
#include "tests/win/update_fixtures/loopback_http_server.h"
#include "tests/win/update_fixtures/update_fixtures.h"
#include "ui/command_ids.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"
#include "update/update_check.h"
#include "update/update_config.h"
#include "update/update_install.h"

namespace {

// Each server gets an address of its own, so that no test meets another's connections; the run's
// addresses lie in a block chosen at random, so that another test run at the same time on this
// machine (another build's, say) meets none of them either.
std::string NextLoopbackAddress() {
  static const std::string block = [] {
    std::random_device random;
    std::uniform_int_distribution<int> octet(1, 254);
    return "127." + std::to_string(octet(random)) + "." + std::to_string(octet(random)) + ".";
  }();
  static int last = 0;
  return block + std::to_string(++last);
}

std::string Reply(const std::string& headers, const std::string& body) {
  return "HTTP/1.0 200 OK\r\n" + headers + "\r\n" + body;
}

std::string SizeReply(size_t length) {
  return "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
         std::to_string(length) + "\r\n\r\n";
}

std::string DownloadReply(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// ---- what the message boxes looked like ---------------------------------------------------------

constexpr wchar_t kUpdateCaption[] = L"Online Update";

const BoxSeen kNotAvailable{kUpdateCaption, L"Update information not available!", 0x2030};
const BoxSeen kLatest{kUpdateCaption, L"You have the latest update!", 0x2040};
const BoxSeen kAvailable{kUpdateCaption, L"Update available. Download and install?", 0x2021};
const BoxSeen kNotFound{kUpdateCaption, L"Download file Not found!", 0x2030};
const BoxSeen kFailed{kUpdateCaption, L"Download of updated version failed!", 0x2030};
const BoxSeen kComplete{kUpdateCaption, L"Download complete. Install and restart?", 0x2031};

// ---- the fixture -------------------------------------------------------------------------------

// The real main window in a temporary program folder; the program is "QuillBay.exe" there, so
// that the server files are asked for in lower case.
class OnlineUpdateTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    SetExecutablePathForTesting(Folder() + L"\\QuillBay.exe");
    ASSERT_NE(OpenWindow(), nullptr);
    address_ = NextLoopbackAddress();
  }

  UpdateServer Server() const {
    const std::wstring host = FromAnsi(address_);
    UpdateServer server{host, L"http://" + host + L"/files/", TestSigner()};
    server.sizeLimit = sizeLimit_;
    server.deadlineMs = deadlineMs_;
    return server;
  }
  std::wstring LocalNewFile() const { return Folder() + L"\\QuillBay.new"; }

  // Runs the command against a peer serving replies; answers are given to the boxes in order.
  // Returns what each connection sent.
  std::vector<std::string> Check(const std::vector<std::string>& replies,
                                 const std::vector<int>& answers,
                                 const std::function<void(size_t)>& beforeReply = nullptr,
                                 DWORD pieceDelayMs = 0) {
    LoopbackHttpServer server(address_, replies, beforeReply, pieceDelayMs);
    return CheckAgainst(server, answers);
  }
  std::vector<std::string> CheckAgainst(LoopbackHttpServer& server,
                                        const std::vector<int>& answers) {
    for (int answer : answers) ExpectDialog(Answer::Press(answer));
    MessageBoxRecorder recorder;
    CheckForUpdateFrom(Server(), L"1.09");
    server.Stop();
    boxes_ = recorder.Boxes();
    return server.Requests();
  }

  std::string VersionRequest() const {
    return "GET  http://" + address_ + "/files/quillbay.ver  HTTP/1.0\r\n\r\n\r\n";
  }
  std::string SizeRequest() const {
    return "HEAD  http://" + address_ + "/files/quillbay.new  HTTP/1.0\r\n\r\n\r\n";
  }
  std::string DownloadRequest() const {
    return "GET http://" + address_ + "/files/quillbay.new HTTP/1.0\r\n\r\n";
  }

  std::string address_;
  std::vector<BoxSeen> boxes_;
  uint64_t sizeLimit_ = UpdateSizeLimit;
  unsigned long deadlineMs_ = UpdateDeadlineMs;
};

// ---- the version check -------------------------------------------------------------------------

TEST_F(OnlineUpdateTest, VersionReplyDecidesWhatTheUserIsTold) {
  const std::string header = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
  const struct {
    const char* what;
    std::string reply;
    BoxSeen box;
  } cases[] = {
      {"same version", header + "1.09\r\n", kLatest},
      {"1.085 is less than 1.09", header + "1.085", kLatest},
      {"older version", header + "0.5", kLatest},
      {"leading blanks", header + "   1.08", kLatest},
      {"no number", header + "latest", kNotAvailable},
      {"zero", header + "0", kNotAvailable},
      {"HTTP/1.1", "HTTP/1.1 200 OK\r\n\r\n1.09", kLatest},
      // An error page is no version, whatever its body reads.
      {"not found", "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\n1.10",
       kNotAvailable},
      {"redirect", "HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\n\r\n1.10", kNotAvailable},
      {"no status line", "\r\n\r\n1.10", kNotAvailable},
      {"no empty line", "HTTP/1.0 200 OK\r\n1.10\r\n", kNotAvailable},
      {"empty line beyond 259 characters",
       "HTTP/1.0 200 OK\r\nX-Padding: " + std::string(240, 'p') + "\r\n\r\n1.10", kNotAvailable},
      {"nothing sent back", "", kNotAvailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    address_ = NextLoopbackAddress();
    const std::vector<std::string> requests = Check({c.reply, SizeReply(10)}, {IDOK});
    EXPECT_EQ(requests, std::vector<std::string>{VersionRequest()});
    EXPECT_EQ(boxes_, std::vector<BoxSeen>{c.box});
  }
  EXPECT_EQ(InstallOnExit, 0);
}

TEST_F(OnlineUpdateTest, NoServerMeansUpdateInformationNotAvailable) {
  Check({}, {IDOK});
  EXPECT_EQ(boxes_, std::vector<BoxSeen>{kNotAvailable});
}

// A build with no publisher key could accept no update: it says so before it asks anything.
TEST_F(OnlineUpdateTest, BuildWithoutAPublisherKeyAsksNothingAndSaysUpdateIsNotSetUp) {
  const BoxSeen notSetUp{kUpdateCaption,
                         L"Online update is not set up in this build of Quillbay: it holds no "
                         L"publisher key to check an update's signature with, so it cannot install "
                         L"one. Nothing was downloaded.",
                         0x2030};
  MakeFile(L"QuillBay.new", "an earlier download");
  LoopbackHttpServer server(address_, {Reply("", "1.10")});
  UpdateServer keyless = Server();
  keyless.signer.keys.clear();
  {
    ExpectDialog(Answer::Press(IDOK));
    MessageBoxRecorder recorder;
    CheckForUpdateFrom(keyless, L"1.09");
    boxes_ = recorder.Boxes();
  }
  server.Stop();
  EXPECT_TRUE(server.Requests().empty()) << "a request was sent";
  EXPECT_EQ(boxes_, std::vector<BoxSeen>{notSetUp});
  EXPECT_EQ(ReadFileBytes(LocalNewFile()), "an earlier download");

  // This build's own values: a build made without a key (the default) behaves the same way.
  if (!ShippedSigner().keys.empty()) return;
  ExpectDialog(Answer::Press(IDOK));
  MessageBoxRecorder recorder;
  CheckForUpdate(L"1.09");
  EXPECT_EQ(recorder.Boxes(), std::vector<BoxSeen>{notSetUp});
  EXPECT_EQ(InstallOnExit, 0);
}

TEST_F(OnlineUpdateTest, CancelOnTheOfferMakesNoSizeRequestAndKeepsAnOldDownload) {
  MakeFile(L"QuillBay.new", "left by an earlier check");
  const std::vector<std::string> requests =
      Check({Reply("", "1.10\r\n"), SizeReply(10)}, {IDCANCEL});
  EXPECT_EQ(requests, std::vector<std::string>{VersionRequest()});
  EXPECT_EQ(boxes_, std::vector<BoxSeen>{kAvailable});
  EXPECT_EQ(ReadFileBytes(LocalNewFile()), "left by an earlier check");
}

// ---- the size request --------------------------------------------------------------------------

TEST_F(OnlineUpdateTest, SizeReplyWithoutAUsableLengthMeansNotFoundAndNoDownload) {
  const struct {
    const char* what;
    std::string reply;
  } cases[] = {
      {"length 0", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"},
      {"no length", "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n"},
      {"not found", "HTTP/1.0 404 Not Found\r\n\r\n"},
      {"not found, with a length", "HTTP/1.0 404 Not Found\r\nContent-Length: 120000\r\n\r\n"},
      {"server error, with a length", "HTTP/1.1 500 Error\r\ncontent-length: 120000\r\n\r\n"},
      {"nothing sent back", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    address_ = NextLoopbackAddress();
    MakeFile(L"QuillBay.new", "left by an earlier check");
    const std::vector<std::string> requests =
        Check({Reply("", "1.10"), c.reply, DownloadReply("never asked for")}, {IDOK, IDOK});
    EXPECT_EQ(requests, (std::vector<std::string>{VersionRequest(), SizeRequest()}));
    EXPECT_EQ(boxes_, (std::vector<BoxSeen>{kAvailable, kNotFound}));
    EXPECT_FALSE(PathExists(LocalNewFile())) << "the earlier download is deleted before asking";
  }
}

// ---- the download ------------------------------------------------------------------------------

TEST_F(OnlineUpdateTest, NoDownloadConnectionOnlyBeeps) {
  // Two replies: the listener closes once the size request is accepted.
  const std::vector<std::string> requests = Check({Reply("", "1.10"), SizeReply(100)}, {IDOK});
  EXPECT_EQ(requests, (std::vector<std::string>{VersionRequest(), SizeRequest()}));
  EXPECT_EQ(boxes_, std::vector<BoxSeen>{kAvailable});
  EXPECT_FALSE(PathExists(LocalNewFile()));
  EXPECT_EQ(OwnWindowOfClass(ProgressWindow::kClassName), nullptr);
}

TEST_F(OnlineUpdateTest, DownloadThatFailsItsChecksIsDeletedAndReported) {
  TrustedTestRoot root;
  std::string changed = UpdateFixtureBytes(L"signed_publisher.exe");
  changed[0x800] = static_cast<char>(changed[0x800] ^ 0x55);
  const struct {
    const char* what;
    std::string reply;
  } cases[] = {
      {"unsigned", DownloadReply(UpdateFixtureBytes(L"unsigned.exe"))},
      // The right file under an error status is still no download of it.
      {"an error page whose body is the update",
       "HTTP/1.0 404 Not Found\r\n\r\n" + UpdateFixtureBytes(L"signed_publisher.exe")},
      {"another publisher", DownloadReply(UpdateFixtureBytes(L"signed_other.exe"))},
      {"untrusted root", DownloadReply(UpdateFixtureBytes(L"signed_untrusted.exe"))},
      {"changed after signing", DownloadReply(changed)},
      {"no empty line: an empty file", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nhello"},
      {"cut short", DownloadReply(UpdateFixtureBytes(L"signed_publisher.exe")).substr(0, 60000)},
      {"an older signed build", DownloadReply(UpdateFixtureBytes(L"signed_older.exe"))},
      {"the running version, signed", DownloadReply(UpdateFixtureBytes(L"signed_same.exe"))},
      {"another program of the publisher",
       DownloadReply(UpdateFixtureBytes(L"signed_foreign.exe"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    address_ = NextLoopbackAddress();
    const std::vector<std::string> requests =
        Check({Reply("", "1.10"), SizeReply(c.reply.size()), c.reply}, {IDOK, IDOK});
    EXPECT_EQ(requests,
              (std::vector<std::string>{VersionRequest(), SizeRequest(), DownloadRequest()}));
    EXPECT_EQ(boxes_, (std::vector<BoxSeen>{kAvailable, kFailed}));
    EXPECT_FALSE(PathExists(LocalNewFile()));
  }
  EXPECT_EQ(InstallOnExit, 0);
  EXPECT_TRUE(IsWindow(MainWindow));
}

// The server offers 1.20 and sends a signed 1.10: not the version that was announced.
TEST_F(OnlineUpdateTest, DownloadOlderThanTheAnnouncedVersionIsDeletedAndReported) {
  TrustedTestRoot root;
  const std::string update = DownloadReply(UpdateFixtureBytes(L"signed_publisher.exe"));
  Check({Reply("", "1.20"), SizeReply(update.size()), update}, {IDOK, IDOK});
  EXPECT_EQ(boxes_, (std::vector<BoxSeen>{kAvailable, kFailed}));
  EXPECT_FALSE(PathExists(LocalNewFile()));
  EXPECT_EQ(InstallOnExit, 0);
}

// Each limit of the download: a body longer than the size reply announced, an announced size above
// the limit (no download is asked for), and a server that sends too slowly to finish in time.
TEST_F(OnlineUpdateTest, DownloadBeyondItsLimitsIsDeletedAndReported) {
  TrustedTestRoot root;
  const std::string update = UpdateFixtureBytes(L"signed_publisher.exe");
  const struct {
    const char* what;
    size_t announced;
    uint64_t sizeLimit;
    unsigned long deadlineMs;
    DWORD pieceDelayMs;
    size_t connections;
  } cases[] = {
      {"body longer than announced", 10, UpdateSizeLimit, UpdateDeadlineMs, 0, 3},
      {"announced size above the limit", update.size(), 100000, UpdateDeadlineMs, 0, 2},
      {"stalled server", update.size(), UpdateSizeLimit, 1500, 400, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    address_ = NextLoopbackAddress();
    sizeLimit_ = c.sizeLimit;
    deadlineMs_ = c.deadlineMs;
    const DWORD start = GetTickCount();
    const std::vector<std::string> requests =
        Check({Reply("", "1.10"), SizeReply(c.announced), DownloadReply(update)}, {IDOK, IDOK},
              nullptr, c.pieceDelayMs);
    EXPECT_EQ(requests.size(), c.connections);
    EXPECT_EQ(boxes_, (std::vector<BoxSeen>{kAvailable, kFailed}));
    EXPECT_FALSE(PathExists(LocalNewFile()));
    EXPECT_LT(GetTickCount() - start, 20000u) << "the download was not cut off";
  }
  EXPECT_EQ(InstallOnExit, 0);
}

TEST_F(OnlineUpdateTest, DownloadWithNothingReceivedIsReportedAndWritesNoFile) {
  Check({Reply("", "1.10"), SizeReply(100), ""}, {IDOK, IDOK});
  EXPECT_EQ(boxes_, (std::vector<BoxSeen>{kAvailable, kFailed}));
  EXPECT_FALSE(PathExists(LocalNewFile()));
}

// ---- the accepted path -------------------------------------------------------------------------

TEST_F(OnlineUpdateTest, SignedUpdateIsDownloadedWholeAndAcceptedForInstallation) {
  TrustedTestRoot root;
  const std::string update = UpdateFixtureBytes(L"signed_publisher.exe");
  HWND mainWindow = MainWindow;
  HWND progress = nullptr;
  HWND progressOwner = nullptr;
  const std::vector<std::string> requests =
      Check({Reply("Content-Type: text/plain\r\n", "1.10\r\n"), SizeReply(update.size()),
             DownloadReply(update)},
            {IDOK, IDOK}, [&](size_t connection) {
              // Seen from the server's thread while the download is asked for; no message is sent
              // to the busy window thread.
              if (connection != 2) return;
              progress = OwnWindowOfClass(ProgressWindow::kClassName);
              progressOwner = progress ? GetWindow(progress, GW_OWNER) : nullptr;
            });

  EXPECT_EQ(requests,
            (std::vector<std::string>{VersionRequest(), SizeRequest(), DownloadRequest()}));
  EXPECT_EQ(boxes_, (std::vector<BoxSeen>{kAvailable, kComplete}));
  EXPECT_TRUE(ReadFileBytes(LocalNewFile()) == update) << "the download is not byte for byte";
  EXPECT_NE(progress, nullptr) << "no progress window during the download";
  EXPECT_EQ(progressOwner, mainWindow);
  EXPECT_EQ(OwnWindowOfClass(ProgressWindow::kClassName), nullptr);
  EXPECT_EQ(InstallOnExit, 1);
  EXPECT_FALSE(IsWindow(mainWindow)) << "the main window is ended";
  EXPECT_TRUE(PathExists(Folder() + L"\\QuillBay.ini")) << "the settings are saved on the way";
}

// The whole way of an update: tools/publish_update.py signed the stand-in Quillbay 1.10 at build
// time and wrote the server folder; a loopback web server serves that folder; the program's own
// check downloads and verifies it, and the installation puts it in place of the running 1.09.
TEST_F(OnlineUpdateTest, PublishedUpdateIsDownloadedVerifiedAndInstalled) {
  TrustedTestRoot root;
  const std::wstring published = UpdateFixturePath(L"published");
  const std::string update = ReadFileBytes(published + L"\\files\\quillbay.new");
  EXPECT_EQ(ReadFileBytes(published + L"\\files\\quillbay.ver"), "1.10\r\n");
  const std::string running = UpdateFixtureBytes(L"signed_same.exe");
  MakeFile(L"QuillBay.exe", running);

  LoopbackHttpServer server(address_, 3, [&](size_t, const std::string& request) {
    return ReplyFromFolder(published, request);
  });
  const std::vector<std::string> requests = CheckAgainst(server, {IDOK, IDOK});
  EXPECT_EQ(requests,
            (std::vector<std::string>{VersionRequest(), SizeRequest(), DownloadRequest()}));
  EXPECT_EQ(boxes_, (std::vector<BoxSeen>{kAvailable, kComplete}));
  ASSERT_EQ(InstallOnExit, 1);

  FileVersion version;
  version.parts = {1, 0, 9, 0};
  EXPECT_EQ(InstallUpdateIn(Folder() + L"\\", L"QuillBay", TestSigner(), UpdateProduct, version),
            InstallOutcome::Installed);
  EXPECT_TRUE(ReadFileBytes(Folder() + L"\\QuillBay.exe") == update) << "not the published file";
  EXPECT_TRUE(ReadFileBytes(Folder() + L"\\QuillBay.exe.old") == running);
  EXPECT_FALSE(PathExists(LocalNewFile()));
  ScopedHandle process = StartExecutable(Folder() + L"\\QuillBay.exe");
  ASSERT_TRUE(process.IsValid());
  ASSERT_EQ(WaitForSingleObject(process.Get(), 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(process.Get(), &code);
  EXPECT_EQ(code, 42u) << "the installed program is not the stand-in";
}

// HTTP/1.1 status lines and header names in another letter case are read as well.
TEST_F(OnlineUpdateTest, Http11RepliesWithLowerCaseHeaderNamesAreRead) {
  TrustedTestRoot root;
  const std::string update = UpdateFixtureBytes(L"signed_publisher.exe");
  const std::string length = std::to_string(update.size());
  const std::vector<std::string> requests =
      Check({"HTTP/1.1 200 OK\r\ncontent-type: text/plain\r\n\r\n1.10",
             "HTTP/1.1 200 OK\r\ncontent-length: " + length + "\r\n\r\n",
             "HTTP/1.1 200 OK\r\nCONTENT-LENGTH: " + length + "\r\n\r\n" + update},
            {IDOK, IDCANCEL});
  EXPECT_EQ(requests.size(), 3u);
  EXPECT_EQ(boxes_, (std::vector<BoxSeen>{kAvailable, kComplete}));
  EXPECT_TRUE(ReadFileBytes(LocalNewFile()) == update);
}

TEST_F(OnlineUpdateTest, CancelOnInstallKeepsTheDownloadAndTheWindow) {
  TrustedTestRoot root;
  const std::string update = UpdateFixtureBytes(L"signed_publisher.exe");
  Check({Reply("", "1.10"), SizeReply(update.size()), DownloadReply(update)}, {IDOK, IDCANCEL});
  EXPECT_EQ(boxes_, (std::vector<BoxSeen>{kAvailable, kComplete}));
  EXPECT_TRUE(ReadFileBytes(LocalNewFile()) == update);
  EXPECT_EQ(InstallOnExit, 0);
  EXPECT_TRUE(IsWindow(MainWindow));
}

// ---- the progress window -----------------------------------------------------------------------

TEST_F(OnlineUpdateTest, ProgressWindowIsCentredInTheMainWindowWithLabelAndBar) {
  RECT client{};
  GetClientRect(MainWindow, &client);
  POINT expected{static_cast<LONG>(std::nearbyint((client.right - 170) / 2.0)),
                 static_cast<LONG>(std::nearbyint((client.bottom - 90) / 2.0))};
  ClientToScreen(MainWindow, &expected);

  ProgressWindow progress(MainWindow);
  HWND window = progress.Handle();
  ASSERT_NE(window, nullptr);
  RECT rect{};
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.left, expected.x);
  EXPECT_EQ(rect.top, expected.y);
  EXPECT_EQ(rect.right - rect.left, 170);
  EXPECT_EQ(rect.bottom - rect.top, 90);
  EXPECT_EQ(GetWindow(window, GW_OWNER), MainWindow);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME));
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_TRUE(IsWindowEnabled(MainWindow)) << "the progress window is not modal";
  wchar_t title[16] = {L'x'};
  GetWindowTextW(window, title, 16);
  EXPECT_STREQ(title, L"");

  HWND label = GetDlgItem(window, IDC_DOWNLOAD_LABEL);
  ASSERT_NE(label, nullptr);
  wchar_t text[64] = {};
  GetWindowTextW(label, text, 64);
  EXPECT_STREQ(text, L"\r\nDownloading ... please wait !");
  wchar_t name[32] = {};
  GetClassNameW(label, name, 32);
  EXPECT_EQ(_wcsicmp(name, L"Static"), 0);
  EXPECT_TRUE(GetWindowLongW(label, GWL_STYLE) & WS_BORDER);
  EXPECT_EQ(GetWindowLongW(label, GWL_STYLE) & SS_TYPEMASK, SS_CENTER);
  RECT labelRect{};
  GetWindowRect(label, &labelRect);
  EXPECT_EQ(labelRect.left - rect.left, 0);
  EXPECT_EQ(labelRect.top - rect.top, 0);
  EXPECT_EQ(labelRect.right - labelRect.left, 170);
  EXPECT_EQ(labelRect.bottom - labelRect.top, 90);

  // Black on white: what the label is told when it paints.
  HDC dc = GetDC(label);
  const LRESULT brush = SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                     reinterpret_cast<LPARAM>(label));
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(brush), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  ReleaseDC(label, dc);

  HWND bar = GetDlgItem(window, IDC_DOWNLOAD_PROGRESS);
  ASSERT_NE(bar, nullptr);
  GetClassNameW(bar, name, 32);
  EXPECT_EQ(_wcsicmp(name, PROGRESS_CLASSW), 0);
  RECT barRect{};
  GetWindowRect(bar, &barRect);
  EXPECT_EQ(barRect.left - rect.left, 10);
  EXPECT_EQ(barRect.top - rect.top, 50);
  EXPECT_EQ(barRect.right - barRect.left, 150);
  EXPECT_EQ(barRect.bottom - barRect.top, 20);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 100);
  progress.SetPercent(37);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 37);

  progress.Close();
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
