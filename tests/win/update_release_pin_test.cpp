// A build made as scripts/release.sh makes one, with a publisher key built in: this test program is
// linked with the update values of a build for the test publisher's key and a loopback update
// server (tests/win/update_fixtures/fixtures.cmake), and runs the program's own Online Update and
// its installation, the ones that take the built-in server and key, against the update that the
// publishing tool made at build time.
#include <winsock2.h>  // before windows.h, which would take the older winsock.h

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "tests/support/gui_harness.h"
#include "tests/support/message_box_recorder.h"
#include "tests/win/update_fixtures/loopback_http_server.h"
#include "tests/win/update_fixtures/update_fixtures.h"
#include "ui/main_window.h"
#include "update/update_check.h"
#include "update/update_config.h"
#include "update/update_install.h"

namespace {

class ReleasePinTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    const char* host = std::getenv("QB_PIN_TEST_HOST");
    ASSERT_NE(host, nullptr) << "QB_PIN_TEST_HOST names the build's update server";
    host_ = host;
    SetExecutablePathForTesting(Folder() + L"\\QuillBay.exe");
    ASSERT_NE(OpenWindow(), nullptr);
  }
  std::string host_;
};

TEST_F(ReleasePinTest, BuiltInKeyAndServerAreTheBuildsOwn) {
  const CodeSigner signer = ShippedSigner();
  EXPECT_EQ(signer.name, L"Quillbay Test Publisher");
  EXPECT_EQ(signer.keys, std::vector<std::string>{TestKeyPin(L"publisher.pin")});
  const UpdateServer server = ShippedUpdateServer();
  EXPECT_EQ(server.host, FromAnsi(host_));
  EXPECT_EQ(server.baseUrl, L"http://" + FromAnsi(host_) + L"/files/");
  EXPECT_EQ(HelpPageUrl(), L"https://" + FromAnsi(host_) + L"/sw/quillbay.htm");
}

TEST_F(ReleasePinTest, UpdateSignedWithTheBuiltInKeyIsDownloadedAndInstalled) {
  TrustedTestRoot root;
  const std::wstring published = UpdateFixturePath(L"published");
  const std::string update = ReadFileBytes(published + L"\\files\\quillbay.new");
  const std::string running = UpdateFixtureBytes(L"signed_same.exe");
  MakeFile(L"QuillBay.exe", running);

  LoopbackHttpServer server(host_, 3, [&](size_t, const std::string& request) {
    return ReplyFromFolder(published, request);
  });
  ExpectDialog(Answer::Press(IDOK));  // "Update available. Download and install?"
  ExpectDialog(Answer::Press(IDOK));  // "Download complete. Install and restart?"
  MessageBoxRecorder recorder;
  CheckForUpdate(L"1.09");
  server.Stop();
  ASSERT_EQ(server.Requests().size(), 3u) << "version, size and download";
  ASSERT_EQ(InstallOnExit, 1);

  // What the program does when it ends after that answer: install with the built-in key, then
  // start the installed program (the stand-in, which ends at once).
  InstallUpdate(L"1.09");
  EXPECT_EQ(recorder.Boxes().size(), 2u) << "the installation said something";
  EXPECT_TRUE(ReadFileBytes(Folder() + L"\\QuillBay.exe") == update) << "not the published file";
  EXPECT_TRUE(ReadFileBytes(Folder() + L"\\QuillBay.exe.old") == running);
}

}  // namespace
