// The help page that the Help button and F1 open (docs/help/quillbay.htm, published at
// /sw/quillbay.htm) describes every command of the main window: each caption of the real toolbar
// and popup menus, read back from the window, and each key of its accelerator table is a term of
// the page's section for it, with a description. QB_HELP_PAGE names the page.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "state/ansi_text.h"
#include "tests/support/gui_harness.h"
#include "tests/support/program_process.h"
#include "ui/main_window.h"
#include "ui/toolbar_menus.h"

namespace {

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \r\n\t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \r\n\t") - first + 1);
}

// The text of an HTML fragment: tags dropped, the entities the page uses turned back, blanks
// and line breaks run together.
std::string PlainText(const std::string& html) {
  std::string text;
  bool inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    if (!inTag) text += (c == '\r' || c == '\n') ? ' ' : c;
    if (c == '>') inTag = false;
  }
  for (const auto& [entity, plain] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, entity.size(), plain);
    }
  }
  std::string joined;
  for (char c : text) {
    if (c != ' ' || (!joined.empty() && joined.back() != ' ')) joined += c;
  }
  return Trimmed(joined);
}

// The terms of the page's <section id="id">, each with the text of the <dd> that follows it.
std::map<std::string, std::string> SectionTerms(const std::string& page, const std::string& id) {
  std::map<std::string, std::string> terms;
  const size_t start = page.find("<section id=\"" + id + "\">");
  if (start == std::string::npos) return terms;
  const size_t end = page.find("</section>", start);
  const std::string section = page.substr(start, end - start);
  for (size_t at = section.find("<dt>"); at != std::string::npos;
       at = section.find("<dt>", at + 1)) {
    const size_t termEnd = section.find("</dt>", at);
    const size_t ddStart = section.find("<dd>", termEnd);
    const size_t ddEnd = section.find("</dd>", ddStart);
    if (termEnd == std::string::npos || ddStart == std::string::npos) break;
    terms[PlainText(section.substr(at + 4, termEnd - at - 4))] =
        PlainText(section.substr(ddStart + 4, ddEnd - ddStart - 4));
  }
  return terms;
}

class HelpPageTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    const std::wstring path = PathFromEnvironment(L"QB_HELP_PAGE");
    if (path.empty()) GTEST_SKIP() << "QB_HELP_PAGE is not set";
    page_ = ReadFileBytes(path);
    ASSERT_FALSE(page_.empty()) << "no help page at " << ToAnsi(path);
  }

  // Every caption (separators aside) is a term of the section, described there.
  void ExpectDescribed(const std::vector<std::wstring>& captions, const std::string& section,
                       const char* where) {
    const std::map<std::string, std::string> terms = SectionTerms(page_, section);
    EXPECT_FALSE(terms.empty()) << "the page has no section " << section;
    for (const std::wstring& caption : captions) {
      // A menu item's key follows a tab; the key is a term of the page's section of keys.
      std::wstring shown = caption.substr(0, caption.find(L'\t'));
      shown.erase(std::remove(shown.begin(), shown.end(), L'&'), shown.end());  // a menu's mnemonic
      const std::string name = Trimmed(ToAnsi(shown));
      if (name.empty() || name == "-") continue;
      const auto term = terms.find(name);
      if (term == terms.end()) {
        ADD_FAILURE() << where << " \"" << name << "\" is not described in section " << section;
      } else {
        EXPECT_FALSE(term->second.empty()) << where << " \"" << name << "\" has no description";
      }
    }
  }

  std::string page_;
};

TEST_F(HelpPageTest, EveryToolbarButtonOfBothFormsIsDescribed) {
  for (const char* settings :
       {"[All]\r\nShowNuclear=1\r\nMiniMode=0\r\n", "[All]\r\nShowNuclear=1\r\nMiniMode=1\r\n"}) {
    SCOPED_TRACE(settings);
    WriteSettingsText(settings);
    ASSERT_TRUE(OpenWindow());
    const std::vector<std::wstring> captions = ToolbarCaptions();
    EXPECT_GE(captions.size(), 9u);
    ExpectDescribed(captions, "toolbar", "the toolbar button");
    DestroyWindow(MainWindow);
  }
}

TEST_F(HelpPageTest, EveryItemOfEveryPopupMenuIsDescribed) {
  ASSERT_TRUE(OpenWindow());
  const struct {
    HMENU menu;
    const char* section;
    const char* name;
  } menus[] = {
      {ActionsMenu, "actions-menu", "the Actions menu item"},
      {SettingsMenu, "settings-menu", "the Settings menu item"},
      {HelpMenu, "help-menu", "the Help menu item"},
      {ListMenu, "list-menu", "the list menu item"},
      {DeletedListMenu, "list-menu", "the deleted-list menu item"},
  };
  for (const auto& m : menus) {
    const std::vector<std::wstring> captions = MenuCaptions(m.menu);
    EXPECT_FALSE(captions.empty()) << m.name;
    ExpectDescribed(captions, m.section, m.name);
  }
}

TEST_F(HelpPageTest, EveryMenuOfTheMenuBarAndEveryItemIsDescribed) {
  ASSERT_TRUE(OpenWindow());
  HMENU bar = GetMenu(MainWindow);
  ASSERT_NE(bar, nullptr);
  const char* sections[] = {"file-menu", "actions-menu", "settings-menu", "help-menu"};
  ASSERT_EQ(GetMenuItemCount(bar), static_cast<int>(std::size(sections)));
  ExpectDescribed(MenuCaptions(bar), "menu-bar", "the menu bar's menu");
  for (int i = 0; i < GetMenuItemCount(bar); ++i) {
    const std::vector<std::wstring> captions = MenuCaptions(GetSubMenu(bar, i));
    EXPECT_FALSE(captions.empty()) << sections[i];
    ExpectDescribed(captions, sections[i], "the menu bar's item");
    for (const std::wstring& caption : captions) {
      const size_t tab = caption.find(L'\t');
      if (tab != std::wstring::npos) {
        ExpectDescribed({caption.substr(tab + 1)}, "keys", "the key shown in the menu");
      }
    }
  }
}

TEST_F(HelpPageTest, EveryKeyIsDescribed) {
  ASSERT_TRUE(OpenWindow());
  const int count = CopyAcceleratorTableW(AcceleratorTable, nullptr, 0);
  ASSERT_GT(count, 0);
  std::vector<ACCEL> keys(static_cast<size_t>(count));
  CopyAcceleratorTableW(AcceleratorTable, keys.data(), count);
  std::vector<std::wstring> names;
  for (const ACCEL& key : keys) names.push_back(KeyName(key));
  ExpectDescribed(names, "keys", "the key");
}

}  // namespace
