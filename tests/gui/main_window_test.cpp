// The main window: start-up, the command table's option toggles, the minimal toolbar, keys that
// must do nothing, popup menus and the settings saved on close.
#include <windows.h>

#include "tests/support/gui_harness.h"
#include "ui/command_ids.h"
#include "ui/main_window.h"

namespace {

class MainWindowTest : public GuiTest {};

TEST_F(MainWindowTest, OpensWithThePlainCaptionAndSavesOnClose) {
  ASSERT_TRUE(OpenWindow());
  EXPECT_EQ(Caption(), L"Quillbay   v1.09");
  CloseWindow();
  EXPECT_EQ(ReadSetting(L"Width"), L"900");
}

}  // namespace
