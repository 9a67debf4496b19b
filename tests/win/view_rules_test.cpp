// The text rules of restoring and viewing: folder part and extension of a path, the FileType_EXE
// substring rule, the exact executable-type test, the combined view decision and the "stop" name;
// and viewing through the real window: refused types write nothing, content types are written
// with their mark of origin and opened.
#include <windows.h>

#include <shlwapi.h>

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "commands/restoring.h"
#include "commands/viewing.h"
#include "state/ansi_text.h"
#include "tests/support/stored_files.h"
#include "ui/file_list.h"

namespace {

struct TextCase {
  const wchar_t* input;
  const wchar_t* expected;
};

TEST(FolderPart, IsTheTextUpToTheLastBackslashOrColon) {
  const TextCase cases[] = {
      {L"c:\\docs\\a.txt", L"c:\\docs\\"},
      {L"c:\\docs\\", L"c:\\docs\\"},
      {L"c:a.txt", L"c:"},
      {L"c:\\a:b", L"c:\\a:"},
      {L"\\\\server\\share\\x.doc", L"\\\\server\\share\\"},
      {L"a.txt", L""},
      {L"", L""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(FolderPart(c.input), c.expected) << c.input;
}

TEST(ExtensionOfName, IsTheLastDotOfTheFinalComponentWithTheDot) {
  const TextCase cases[] = {
      {L"notes.txt", L".txt"},
      {L"archive.tar.gz", L".gz"},
      {L".profile", L".profile"},
      {L"name.", L"."},
      {L"readme", L""},
      {L"c:\\my.folder\\readme", L""},
      {L"c:\\my.folder\\readme.md", L".md"},
      {L"c:x.y", L".y"},
      {L"c:.z\\", L""},
      {L"", L""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(ExtensionOfName(c.input), c.expected) << c.input;
}

struct RefusalCase {
  const wchar_t* extension;
  const wchar_t* fileTypeExe;
  bool refused;
};

TEST(FileTypeExeRule, RefusesEveryExtensionThatOccursInTheSettingWithLetterCase) {
  const RefusalCase cases[] = {
      {L".exe", L".exe.bat", true},
      {L".bat", L".exe.bat", true},
      {L".ba", L".exe.bat", true},
      {L".ex", L".exe.bat", true},
      {L".e", L".exe.bat", true},
      {L".", L".exe.bat", true},
      {L"", L".exe.bat", true},
      {L".txt", L".exe.bat", false},
      {L".exe.", L".exe.bat", true},
      {L".bats", L".exe.bat", false},
      {L".EXE", L".exe.bat", false},
      {L".exe", L".EXE", false},
      {L"", L"", false},
      {L".exe", L"", false},
  };
  for (const RefusalCase& c : cases) {
    EXPECT_EQ(FileTypeExeRefuses(c.extension, c.fileTypeExe), c.refused)
        << "'" << c.extension << "' in '" << c.fileTypeExe << "'";
  }
}

// Every type named here opens into something that runs code or changes the system; the types
// after them only show content. This is the fixed table, the same on every system; the system's
// own AssocIsDangerous is asked besides it by ViewAllowed.
TEST(IsExecutableType, RefusesTypesThatRunCodeOrChangeTheSystemAndViewsContent) {
  // clang-format off
  const wchar_t* refused[] = {
      // Windows' own high-risk types
      L".exe", L".com", L".cmd", L".bat", L".scr", L".pif", L".msi", L".vbs", L".js", L".wsf",
      L".hta", L".cpl", L".lnk", L".ps1", L".reg", L".url", L".chm", L".inf", L".jar",
      // scripts of common interpreters
      L".py", L".pyw", L".pl", L".rb", L".ahk", L".php", L".sh",
      // shell and theme files, remote sessions and sandboxes, installers
      L".jnlp", L".rdp", L".theme", L".themepack", L".library-ms", L".search-ms",
      L".searchconnector-ms", L".appinstaller", L".wsb", L".cab", L".msix", L".appx",
      // documents with macros
      L".docm", L".xlsm", L".xlam", L".ppam", L".pptm", L".accdb",
      // components that run script inside the page that loads them
      L".htc",
      // disk images
      L".iso", L".vhd", L".vhdx", L".img",
      // notebooks, web queries, spreadsheet links, markup that runs code, extensions, remote
      // sessions, add-ins and macro templates
      L".one", L".iqy", L".slk", L".xaml", L".vsix", L".ica", L".wcx", L".vsdm", L".vssm",
      L".vstm", L".xlm", L".xla", L".ppa",
      // certificates and stores that open an import wizard
      L".pfx", L".p12", L".p7b", L".sst", L".cer", L".crt", L".der", L".spc",
      // queries and data links that fetch when opened, a folder template that runs script, a
      // shell file, Office templates and the slide show that start at once
      L".dqy", L".oqy", L".rqy", L".dif", L".htt", L".appcontent-ms", L".dot", L".xlt", L".pot",
      L".pps",
      // letter case and what Windows drops from the end of a name
      L".COM", L".Cmd", L".PY", L".exe ", L".bat.", L".hta. ",
  };
  // clang-format on
  for (const wchar_t* type : refused) EXPECT_TRUE(IsExecutableType(type)) << "'" << type << "'";

  // clang-format off
  const wchar_t* viewed[] = {
      // the default text types of the search option (".bat" among them is refused above)
      L".txt", L".inc", L".bas",
      // documents, pictures and data that only show content
      L".pdf", L".docx", L".xlsx", L".pptx", L".rtf", L".png", L".jpg", L".csv", L".json", L".log",
      L".md", L".c", L".zip",
      // legacy Office documents: the users' own, and Office asks before it runs their macros
      L".doc", L".xls", L".ppt",
      // web documents, opened as internet content by the mark of origin, and scratch files
      L".htm", L".html", L".shtml", L".xht", L".xhtml", L".mht", L".mhtml", L".svg", L".svgz",
      L".xml", L".tmp", L".HTML", L".svg. ",
      // near misses: only whole extensions count
      L".co", L".comx", L".ms", L".j", L".pyx", L".htmlx", L".iso2", L"", L".", L"exe", L". ",
  };
  // clang-format on
  for (const wchar_t* type : viewed) EXPECT_FALSE(IsExecutableType(type)) << "'" << type << "'";
}

struct ViewCase {
  const wchar_t* fileName;
  const wchar_t* originalPath;
  const wchar_t* fileTypeExe;
  bool allowed;
};

TEST(ViewAllowed, RefusesByTheSettingAndByExecutableTypeWhateverTheSettingSays) {
  const ViewCase cases[] = {
      {L"notes.txt", L"c:\\d\\notes.txt", L".exe.bat", true},
      {L"readme", L"c:\\d\\readme", L".exe.bat", false},
      {L"readme", L"c:\\d\\readme", L"", true},
      {L"report.ba", L"c:\\d\\report.ba", L".exe.bat", false},
      {L"report.ex", L"c:\\d\\report.ex", L".exe.bat", false},
      {L"NOTES.TXT", L"c:\\d\\notes.txt", L".exe.bat", true},
      {L"SETUP.EXE", L"c:\\d\\setup.exe", L".exe.bat", false},
      {L"notes.txt", L"c:\\d\\notes.txt", L".txt", false},
      {L"tool.com", L"c:\\d\\tool.com", L".exe.bat", false},
      {L"tool.com", L"c:\\d\\tool.com", L"", false},
      {L"run.cmd", L"c:\\d\\run.cmd", L".txt", false},
      {L"page.js", L"c:\\d\\page.js", L"", false},
      {L"shortcut.lnk", L"c:\\d\\shortcut.lnk", L"", false},
      {L"data.json", L"c:\\d\\data.json", L".exe.bat", true},
      {L"module.bas", L"c:\\d\\module.bas", L".exe.bat", true},
      {L"tool.py", L"c:\\d\\tool.py", L".exe.bat", false},
      {L"disk.iso", L"c:\\d\\disk.iso", L"", false},
      // The view file is named from the original path: that is the extension the shell acts on.
      {L"notes.txt", L"c:\\d\\notes.txt\\tool.exe", L"", false},
      // Windows drops trailing dots and blanks from a name: the extension is the one before them.
      {L"tool.py. ", L"c:\\d\\tool.py. ", L".exe.bat", false},
      {L"tool.py. ", L"c:\\d\\tool.py. ", L"", false},
      {L"setup.bat..", L"c:\\d\\setup.bat..", L"", false},
      {L"notes.txt  ", L"c:\\d\\notes.txt  ", L".exe.bat", true},
      {L"notes.one", L"c:\\d\\notes.one", L".exe.bat", false},
      {L"id.pfx", L"c:\\d\\id.pfx", L".exe.bat", false},
      {L"report.doc", L"c:\\d\\report.doc", L".exe.bat", true},
      {L"sheet.xls", L"c:\\d\\sheet.xls", L".exe.bat", true},
      // An extension with a "/" would name the view file in another folder.
      {L"a.txt", L"c:\\d\\a./x", L"", false},
      // An extension that names a class opens the file with that class, whatever its content.
      {L"x.{3050f4d8-98b5-11cf-bb82-00aa00bdce0b}",
       L"c:\\d\\x.{3050f4d8-98b5-11cf-bb82-00aa00bdce0b}", L"", false},
      {L"notes.txt", L"c:\\d\\x.{3050f4d8-98b5-11cf-bb82-00aa00bdce0b}", L"", false},
      {L"x.{3050f4d8-98b5-11cf-bb82-00aa00bdce0b}", L"c:\\d\\notes.txt", L"", false},
      {L"x.{3050f4d8-98b5-11cf-bb82-00aa00bdce0b} .",
       L"c:\\d\\x.{3050f4d8-98b5-11cf-bb82-00aa00bdce0b} .", L"", false},
  };
  for (const ViewCase& c : cases) {
    EXPECT_EQ(ViewAllowed(c.fileName, c.originalPath, c.fileTypeExe), c.allowed)
        << c.fileName << " / " << c.originalPath << " / " << c.fileTypeExe;
  }
}

// Only letters, digits and the few marks that file types use make a type; anything else (a
// class, a blank, a separator, punctuation) names no type, and the shell may make something else
// of it.
TEST(HasTypeCharactersOnly, AcceptsLettersDigitsAndTheMarksOfRealTypesOnly) {
  const struct {
    const wchar_t* extension;
    bool type;
  } cases[] = {
      {L"", true},
      {L".txt", true},
      {L".mp3", true},
      {L".library-ms", true},
      {L".c++", true},
      {L".doc~", true},
      {L".$$$", true},
      {L".crdownload_1", true},
      {L".\u00e9t\u00e9", true},  // letters of any script
      {L".{3050f4d8-98b5-11cf-bb82-00aa00bdce0b}", false},
      {L".{x}", false},
      {L".txt}", false},
      {L".a b", false},
      {L".a/b", false},
      {L".a,b", false},
      {L".a;b", false},
      {L".a=b", false},
      {L".(1)", false},
      {L".a%20", false},
      {L".a\tb", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasTypeCharactersOnly(c.extension), c.type) << "'" << c.extension << "'";
  }
}

// What the system calls dangerous is refused too (Wine's AssocIsDangerous calls nothing
// dangerous; on Windows ".bas" is, which the table alone views).
TEST(ViewAllowed, RefusesWhatTheSystemCallsDangerous) {
  for (const wchar_t* type : {L".bas", L".exe", L".txt", L".foo"}) {
    const bool dangerous = AssocIsDangerous(type) != FALSE;
    EXPECT_EQ(SystemCallsDangerous(type), dangerous) << type;
    EXPECT_EQ(SystemCallsDangerous(LowerCase(std::wstring(type) + L". ")), dangerous) << type;
    if (dangerous) {
      EXPECT_FALSE(ViewAllowed(std::wstring(L"x") + type, std::wstring(L"c:\\x") + type, L""));
    }
  }
}

struct StopCase {
  const wchar_t* chosen;
  bool stop;
};

TEST(IsStopName, IsTheFilePartStopInAnyLetterCase) {
  const StopCase cases[] = {
      {L"c:\\target\\stop", true},
      {L"C:\\Target\\STOP", true},
      {L"stop", true},
      {L"d:stop", true},
      {L"c:\\target\\stop.txt", false},
      {L"c:\\stop\\file", false},
      {L"c:\\target\\stops", false},
      {L"c:\\target\\ stop", false},
      {L"", false},
  };
  for (const StopCase& c : cases) EXPECT_EQ(IsStopName(c.chosen), c.stop) << c.chosen;
}

// ---- viewing through the window --------------------------------------------------------------

using ViewTest = StoredFilesTest;

// The mark of origin is a named stream. Wine's volumes have none (they say so in their flags, and
// opening "name:stream" there would create a file of that name), so under Wine the test shows that
// viewing goes on without the mark and leaves no such file; on a Windows volume with streams it
// reads the mark back.
TEST_F(ViewTest, RefusesTypesThatRunCodeAndWritesContentAndWebTypesWithTheirMarkOfOrigin) {
  const struct {
    const wchar_t* name;
    const wchar_t* viewFile;  // null: refused
  } cases[] = {
      {L"tool.py", nullptr},
      {L"remote.rdp", nullptr},
      {L"desk.theme", nullptr},
      {L"macros.docm", nullptr},
      {L"disk.iso", nullptr},
      {L"setup.cab", nullptr},
      {L"find.search-ms", nullptr},
      {L"sandbox.wsb", nullptr},
      {L"run.bat", nullptr},
      {L"notebook.one", nullptr},
      {L"query.iqy", nullptr},
      {L"identity.pfx", nullptr},
      {L"page.{3050f4d8-98b5-11cf-bb82-00aa00bdce0b}", nullptr},
      {L"query.dqy", nullptr},
      {L"show.pps", nullptr},
      // viewed unless the system's own list calls the type dangerous
      {L"module.bas", AssocIsDangerous(L".bas") ? nullptr : L"_tempfile.bas"},
      {L"scratch.tmp", AssocIsDangerous(L".tmp") ? nullptr : L"_tempfile.tmp"},
      {L"old.xls", L"_tempfile.xls"},
      {L"notes.txt", L"_tempfile.txt"},
      {L"page.html", L"_tempfile.html"},
      {L"drawing.svg", L"_tempfile.svg"},
      {L"feed.xml", L"_tempfile.xml"},
      {L"help.chm", nullptr},
  };
  for (const auto& c : cases) Store(std::wstring(L"src\\") + c.name, ToAnsi(c.name) + " content");
  DWORD flags = 0;
  ASSERT_TRUE(GetVolumeInformationW(Folder().substr(0, 3).c_str(), nullptr, 0, nullptr, nullptr,
                                    &flags, nullptr, 0));
  const bool streams = (flags & FILE_NAMED_STREAMS) != 0;

  for (int row = 1; row <= int(std::size(cases)); ++row) {
    const auto& c = cases[row - 1];
    SCOPED_TRACE(ToAnsi(c.name));
    Select(row);
    if (!c.viewFile) ExpectDialog(Answer::Press(IDOK));
    DoubleClickList();
    const std::vector<DialogSeen> dialogs = TakeDialogs();
    if (!c.viewFile) {
      ASSERT_EQ(dialogs.size(), 1u);
      EXPECT_EQ(dialogs[0].caption, L"View File");
      EXPECT_EQ(dialogs[0].text, L"Executable file. Cannot view!");
      EXPECT_TRUE(DataFolderFiles(L"_tempfile" + ExtensionOfName(c.name)).empty());
      continue;
    }
    EXPECT_TRUE(dialogs.empty());
    const std::wstring viewFile = DataFolderW() + c.viewFile;
    EXPECT_EQ(ReadFileBytes(viewFile), ToAnsi(c.name) + " content");
    if (streams) {
      EXPECT_EQ(ReadFileBytes(viewFile + L":Zone.Identifier"), "[ZoneTransfer]\r\nZoneId=3\r\n");
    }
  }
  EXPECT_EQ(DataFolderFiles(L"*Zone.Identifier*"), std::vector<std::wstring>{})
      << "a stream name written as a file";
}

// A stored name ending in a dot and a blank is refused by the extension before them, as the
// shell would see it: no view file is written.
TEST_F(ViewTest, NameEndingInADotAndABlankIsRefusedByTheExtensionBeforeThem) {
  WriteDatabase({{ToAnsi(Folder() + L"\\src\\tool.py. "), 5, 1}});
  LoadList();
  Select(1);
  ExpectDialog(Answer::Press(IDOK));
  DoubleClickList();
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].text, L"Executable file. Cannot view!");
  EXPECT_TRUE(DataFolderFiles(L"_tempfile*").empty());
}

}  // namespace
