// The text rules of restoring and viewing: folder part and extension of a path, the FileType_EXE
// substring rule, the exact executable-type test, the combined view decision and the "stop" name.
#include <gtest/gtest.h>

#include <string>

#include "commands/restoring.h"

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

struct TypeCase {
  const wchar_t* extension;
  bool executable;
};

// Wine's AssocIsDangerous answers false for everything, so under Wine this exercises the fixed
// list alone; on Windows the system's answer is added to it.
TEST(IsExecutableType, MatchesWholeExtensionsOfProgramsAndScriptsInAnyLetterCase) {
  const TypeCase cases[] = {
      {L".exe", true},   {L".com", true},  {L".cmd", true},   {L".bat", true},  {L".scr", true},
      {L".pif", true},   {L".msi", true},  {L".vbs", true},   {L".js", true},   {L".wsf", true},
      {L".hta", true},   {L".cpl", true},  {L".lnk", true},   {L".ps1", true},  {L".reg", true},
      {L".url", true},   {L".COM", true},  {L".Cmd", true},   {L".exe ", true}, {L".bat.", true},
      {L".txt", false},  {L".pdf", false}, {L".docx", false}, {L".c", false},   {L".co", false},
      {L".comx", false}, {L".ms", false},  {L".j", false},    {L"", false},     {L".", false},
      {L"exe", false},   {L". ", false},
  };
  for (const TypeCase& c : cases) {
    EXPECT_EQ(IsExecutableType(c.extension), c.executable) << "'" << c.extension << "'";
  }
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
      // The view file is named from the original path: that is the extension the shell acts on.
      {L"notes.txt", L"c:\\d\\notes.txt\\tool.exe", L"", false},
  };
  for (const ViewCase& c : cases) {
    EXPECT_EQ(ViewAllowed(c.fileName, c.originalPath, c.fileTypeExe), c.allowed)
        << c.fileName << " / " << c.originalPath << " / " << c.fileTypeExe;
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

}  // namespace
