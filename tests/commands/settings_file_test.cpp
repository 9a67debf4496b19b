// The settings file's load and save, on both targets (the profile functions under Wine, the
// platform layer's own reading of the format natively): each key's reading rule, a save that loads
// back as it was, and a MaxFileID that another running copy wrote, which a save never lowers.
#include <gtest/gtest.h>

#include <string>

#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/settings_file.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

class SettingsFileTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SetExecutablePathForTesting(FromUtf8(folder.Path()) + L"quillbay.exe");
    Settings = SettingsRecord{};
  }
  void TearDown() override {
    Settings = SettingsRecord{};
    SetExecutablePathForTesting(L"");
    EngineTest::TearDown();
  }
  std::string File() const { return ToUtf8(SettingsFile()); }
};

TEST_F(SettingsFileTest, EachKeyIsReadByItsRule) {
  WriteBytes(File(),
             "[Other]\r\nFontName=Wrong section\r\n"
             "[All]\r\nFontName=Courier New\r\nWidth=50\r\nHeight=\r\nfontsize=99999\r\n"
             "ShowNuclear=7\r\nEnableBackup=0\r\nMaxFileID=250abc\r\nSearchTerm=\r\n");
  LoadSettingsFile();
  EXPECT_EQ(Settings.FontName, L"Courier New");
  EXPECT_EQ(Settings.Width, 900) << "too narrow for the window: the default";
  EXPECT_EQ(Settings.Height, 400) << "empty reads as 0, too low: the default";
  EXPECT_EQ(Settings.FontSize, 1638) << "the key in another letter case, within its range";
  EXPECT_EQ(Settings.ShowNuclear, 1) << "a flag is 0 or 1";
  EXPECT_EQ(Settings.EnableBackup, 0);
  EXPECT_EQ(Settings.MaxFileID, 250) << "the leading number";
  EXPECT_EQ(Settings.SearchTerm, L"") << "an empty text is no default";
  EXPECT_EQ(Settings.Left, 100) << "a missing key: the default";
  EXPECT_EQ(Settings.FileType_TXT, L".txt.bat.inc.bas");
  EXPECT_EQ(Settings.ConfirmationRequired, 1);
}

TEST_F(SettingsFileTest, ASavedFileLoadsBackAsItWasSaved) {
  LoadSettingsFile();  // no file: every default
  Settings.FontName = L"Lucida Console";
  Settings.MaxFileID = 77;
  Settings.DeleteOnRestore = 1;
  Settings.AddFolder = L"c:\\docs\\";
  Settings.Left = -5;  // not written: the save has no window's place
  ASSERT_TRUE(SaveSettingsFile(false));
  EXPECT_NE(ReadBytes(File()).find("FontName=Lucida Console\r\n"), std::string::npos);
  EXPECT_FALSE(FileIsThere(ToUtf8(SettingsTempFile()))) << "the temporary took the file's place";

  Settings = SettingsRecord{};
  LoadSettingsFile();
  EXPECT_EQ(Settings.FontName, L"Lucida Console");
  EXPECT_EQ(Settings.MaxFileID, 77);
  EXPECT_EQ(Settings.DeleteOnRestore, 1);
  EXPECT_EQ(Settings.AddFolder, L"c:\\docs\\");
  EXPECT_EQ(Settings.Left, 100);
}

// Another running copy saved a higher MaxFileID meanwhile: a save keeps it (and this copy then
// has it too), unless the save starts File IDs again on purpose (Delete All Files).
TEST_F(SettingsFileTest, ASaveNeverLowersAMaxFileIdThatAnotherCopyWrote) {
  LoadSettingsFile();
  Settings.MaxFileID = 20;
  ASSERT_TRUE(SaveSettingsFile(false));
  WriteBytes(File(), "[All]\r\nMaxFileID= 500\r\n");
  ASSERT_TRUE(SaveSettingsFile(false));
  EXPECT_EQ(Settings.MaxFileID, 500);
  Settings.MaxFileID = 0;
  ASSERT_TRUE(SaveSettingsFile(false, MaxFileIdRule::AsInMemory));
  Settings = SettingsRecord{};
  LoadSettingsFile();
  EXPECT_EQ(Settings.MaxFileID, 0);
}

}  // namespace
