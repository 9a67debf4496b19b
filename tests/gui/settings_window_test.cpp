// The settings file as the real main window reads and writes it: a window size too small to use
// comes back at the default size, with a list that has room for its rows.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "ui/file_list.h"

namespace {

class SettingsWindowTest : public GuiTest {};

TEST_F(SettingsWindowTest, AnUnusableSavedSizeOpensTheWindowAtTheDefaultSize) {
  for (const char* size : {"Width=-300\r\nHeight=-5\r\n", "Width=112\r\nHeight=27\r\n"}) {
    WriteSettingsText(std::string("[All]\r\nLeft=40\r\nTop=30\r\n") + size);
    ASSERT_TRUE(OpenWindow());
    const RECT outer = WindowRect();
    EXPECT_EQ(outer.right - outer.left, 900) << size;
    EXPECT_EQ(outer.bottom - outer.top, 400) << size;
    RECT list{};
    GetClientRect(FileList, &list);
    EXPECT_GT(list.bottom - list.top, 100) << size << ": the list has room for rows";
    CloseWindow();
    EXPECT_EQ(SettingNumber(ReadSetting(L"Width")), 900) << size;
    EXPECT_EQ(SettingNumber(ReadSetting(L"Height")), 400) << size;
  }
}

}  // namespace
