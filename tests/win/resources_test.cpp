// The program's resources as the system reads them: every icon group by its name at its sizes,
// with 24-bit colour and a mask that leaves the background showing; the manifest that selects
// Common Controls version 6 and asks for no elevation; and the version information.
//
// The checks run on this test program, which is linked with the same compiled resources as the
// program, and again on the built program file itself when QB_PROGRAM names it.
#include <windows.h>

#include <commctrl.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/command_ids.h"

namespace {

// The resource layout of an icon group (RT_GROUP_ICON): a header and one entry per image.
#pragma pack(push, 2)
struct GroupIconHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
struct GroupIconEntry {
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

struct IconGroup {
  const wchar_t* name;
  std::set<int> sizes;
};

// The toolbar's icons and the header's arrows at 100%, 150% and 200% of their size at 96 DPI.
const std::set<int> kToolbarSizes{24, 36, 48};
const std::set<int> kArrowSizes{16, 24, 32};

// Every icon group the window, the toolbar and the list header load, and its image sizes.
const IconGroup kIconGroups[] = {
    {L"LOGO", {48, 32, 24, 16}},         {L"xbackup", kToolbarSizes},
    {L"xfont", kToolbarSizes},           {L"xdelete", kToolbarSizes},
    {L"xsettings", kToolbarSizes},       {L"xhelp", kToolbarSizes},
    {L"xsave", kToolbarSizes},           {L"xadd", kToolbarSizes},
    {L"xdeleteoriginal", kToolbarSizes}, {L"xdeleteonrestore", kToolbarSizes},
    {L"xrecycle", kToolbarSizes},        {L"xsilent", kToolbarSizes},
    {L"xundelete", kToolbarSizes},       {L"xviewdeleted", kToolbarSizes},
    {L"xbomb", kToolbarSizes},           {L"xsearch", kToolbarSizes},
    {L"xactions", kToolbarSizes},        {L"xsortup", kArrowSizes},
    {L"xsortdown", kArrowSizes},
};

// One resource's bytes, or an empty span when the module has no such resource.
struct ResourceBytes {
  const BYTE* data = nullptr;
  DWORD size = 0;
};

ResourceBytes FindResourceBytes(HMODULE module, const wchar_t* name, const wchar_t* type) {
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return {};
  return {static_cast<const BYTE*>(LockResource(loaded)), SizeofResource(module, found)};
}

// The modules whose resources are checked: this test program, and the program file when the
// test runner names it.
enum class Module { kTestProgram, kProgramFile };

std::string ModuleName(const ::testing::TestParamInfo<Module>& info) {
  return info.param == Module::kTestProgram ? "TestProgram" : "ProgramFile";
}

void PrintTo(Module module, std::ostream* out) {
  *out << (module == Module::kTestProgram ? "the test program" : "the program file");
}

std::wstring ProgramFilePath() {
  const wchar_t* path = _wgetenv(L"QB_PROGRAM");
  return path ? path : L"";
}

class ResourcesTest : public ::testing::TestWithParam<Module> {
 protected:
  void SetUp() override {
    if (GetParam() == Module::kTestProgram) {
      module_ = GetModuleHandleW(nullptr);
      wchar_t path[MAX_PATH];
      GetModuleFileNameW(nullptr, path, MAX_PATH);
      path_ = path;
      return;
    }
    path_ = ProgramFilePath();
    if (path_.empty()) GTEST_SKIP() << "QB_PROGRAM does not name the built program";
    module_ = LoadLibraryExW(path_.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot open the program file for its resources";
    loaded_ = true;
  }
  void TearDown() override {
    if (loaded_) FreeLibrary(module_);
  }

  HMODULE module_ = nullptr;
  bool loaded_ = false;
  std::wstring path_;
};

// Draws the icon at its size on a plain background and reports how many pixels still show the
// background (the transparent ones) and how many show the picture.
struct Coverage {
  int transparent = 0;
  int opaque = 0;
};

Coverage DrawOnBackgrounds(HICON icon, int size) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = CreateCompatibleDC(nullptr);
  std::vector<std::vector<DWORD>> drawn;
  // Two backgrounds, so that a picture pixel that happens to have the background's colour is not
  // taken for a transparent one.
  for (DWORD background : {0x00FFFFFFu, 0x00FF00FFu}) {
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DWORD* pixels = static_cast<DWORD*>(bits);
    std::fill(pixels, pixels + size * size, background);
    DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    GdiFlush();
    std::vector<DWORD> copy(pixels, pixels + size * size);
    for (DWORD& p : copy) p = (p & 0x00FFFFFF) == background ? 0xFFFFFFFF : p & 0x00FFFFFF;
    drawn.push_back(copy);
    SelectObject(dc, old);
    DeleteObject(bitmap);
  }
  DeleteDC(dc);
  Coverage result;
  for (int i = 0; i < size * size; ++i) {
    if (drawn[0][i] == 0xFFFFFFFF && drawn[1][i] == 0xFFFFFFFF) {
      ++result.transparent;
    } else {
      ++result.opaque;
    }
  }
  return result;
}

TEST_P(ResourcesTest, EveryIconGroupHoldsItsSizesAsUncompressed24BitImages) {
  for (const IconGroup& group : kIconGroups) {
    SCOPED_TRACE(group.name);
    ResourceBytes bytes = FindResourceBytes(module_, group.name, RT_GROUP_ICON);
    ASSERT_NE(bytes.data, nullptr) << "no icon group of this name";
    ASSERT_GE(bytes.size, sizeof(GroupIconHeader));
    GroupIconHeader header;
    std::memcpy(&header, bytes.data, sizeof(header));
    EXPECT_EQ(header.type, 1) << "an icon group, not a cursor group";
    ASSERT_GE(bytes.size, sizeof(header) + header.count * sizeof(GroupIconEntry));

    std::set<int> sizes;
    for (int n = 0; n < header.count; ++n) {
      GroupIconEntry entry;
      std::memcpy(&entry, bytes.data + sizeof(header) + n * sizeof(entry), sizeof(entry));
      int size = entry.width == 0 ? 256 : entry.width;
      SCOPED_TRACE(size);
      EXPECT_TRUE(sizes.insert(size).second) << "the same size twice";
      EXPECT_EQ(entry.height, entry.width);
      EXPECT_EQ(entry.bitCount, 24);

      // The image itself is a DIB with its AND mask below it (twice the height), not a PNG.
      ResourceBytes image = FindResourceBytes(module_, MAKEINTRESOURCEW(entry.id), RT_ICON);
      ASSERT_NE(image.data, nullptr) << "the group names a missing image";
      ASSERT_GE(image.size, sizeof(BITMAPINFOHEADER));
      ASSERT_NE(std::memcmp(image.data, "\x89PNG", 4), 0) << "a PNG image";
      BITMAPINFOHEADER dib;
      std::memcpy(&dib, image.data, sizeof(dib));
      EXPECT_EQ(dib.biSize, sizeof(BITMAPINFOHEADER));
      EXPECT_EQ(dib.biWidth, size);
      EXPECT_EQ(dib.biHeight, 2 * size);
      EXPECT_EQ(dib.biBitCount, 24);
      EXPECT_EQ(dib.biCompression, static_cast<DWORD>(BI_RGB));
      DWORD colourRow = (size * 3 + 3) / 4 * 4;
      DWORD maskRow = (size + 31) / 32 * 4;
      EXPECT_EQ(image.size, sizeof(dib) + (colourRow + maskRow) * size) << "colour and mask rows";
    }
    EXPECT_EQ(sizes, group.sizes);
  }
}

TEST_P(ResourcesTest, EveryIconLoadsAtItsSizesWithATransparentBackground) {
  for (const IconGroup& group : kIconGroups) {
    for (int size : group.sizes) {
      SCOPED_TRACE(std::wstring(group.name) + L" at " + std::to_wstring(size));
      HICON icon = static_cast<HICON>(
          LoadImageW(module_, group.name, IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
      ASSERT_NE(icon, nullptr);
      ICONINFO info = {};
      ASSERT_TRUE(GetIconInfo(icon, &info));
      BITMAP colour = {};
      ASSERT_NE(info.hbmColor, nullptr) << "a colour icon, not a monochrome one";
      GetObjectW(info.hbmColor, sizeof(colour), &colour);
      EXPECT_EQ(colour.bmWidth, size);
      EXPECT_EQ(colour.bmHeight, size);
      DeleteObject(info.hbmColor);
      DeleteObject(info.hbmMask);

      // A picture on a transparent background: the mask neither hides everything nor covers the
      // whole square.
      Coverage coverage = DrawOnBackgrounds(icon, size);
      EXPECT_GT(coverage.transparent, 0) << "the background does not show through";
      EXPECT_GT(coverage.opaque, size * size / 10) << "hardly anything is drawn";
      DestroyIcon(icon);
    }
  }
}

// Every pair of an element of items and a scale.
template <typename T>
std::vector<std::pair<T, int>> Combine(const std::vector<T>& items,
                                       std::initializer_list<int> scales) {
  std::vector<std::pair<T, int>> pairs;
  for (const T& item : items) {
    for (int scale : scales) pairs.emplace_back(item, scale);
  }
  return pairs;
}

TEST_P(ResourcesTest, ToolbarAndHeaderIconsFillTheirImageLists) {
  // The toolbar's and the header's image lists: 24-bit colour with a mask, filled by name in
  // the toolbar's order; each icon must go in at the next index.
  struct List {
    int size;
    std::vector<const wchar_t*> names;
  };
  const std::vector<List> lists = {
      {24,
       {L"xbackup", L"xfont", L"xdelete", L"xsettings", L"xhelp", L"xsave", L"xadd",
        L"xdeleteoriginal", L"xdeleteonrestore", L"xrecycle", L"xsilent", L"xundelete",
        L"xviewdeleted", L"xbomb", L"xsearch", L"xactions"}},
      {16, {L"xsortup", L"xsortdown"}},
  };
  // At every DPI the icons are drawn for: the lists' size scaled as the window scales it.
  for (const auto& [list, scale] : Combine(lists, {2, 3, 4})) {
    const int size = list.size * scale / 2;
    SCOPED_TRACE(size);
    HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 50, 1);
    ASSERT_NE(images, nullptr);
    for (size_t i = 0; i < list.names.size(); ++i) {
      SCOPED_TRACE(list.names[i]);
      HICON icon = static_cast<HICON>(
          LoadImageW(module_, list.names[i], IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
      ASSERT_NE(icon, nullptr);
      EXPECT_EQ(ImageList_ReplaceIcon(images, -1, icon), static_cast<int>(i));
      DestroyIcon(icon);
    }
    EXPECT_EQ(ImageList_GetImageCount(images), static_cast<int>(list.names.size()));
    ImageList_Destroy(images);
  }
}

TEST_P(ResourcesTest, OneManifestSelectsCommonControls6AndAsksForNoElevation) {
  std::vector<std::wstring> names;
  EnumResourceNamesW(
      module_, RT_MANIFEST,
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) -> BOOL {
        reinterpret_cast<std::vector<std::wstring>*>(found)->push_back(
            IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name))
                                 : std::wstring(name));
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&names));
  // Only resource 1 is the process's manifest; a second one (a toolchain default, say) would be
  // ignored at best.
  ASSERT_EQ(names, std::vector<std::wstring>{L"#1"});

  ResourceBytes bytes = FindResourceBytes(module_, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
  ASSERT_NE(bytes.data, nullptr);
  std::string text(reinterpret_cast<const char*>(bytes.data), bytes.size);
  EXPECT_EQ(text.rfind("<?xml", 0), 0u) << "plain UTF-8 XML";
  size_t dependency = text.find("name=\"Microsoft.Windows.Common-Controls\"");
  ASSERT_NE(dependency, std::string::npos);
  // The dependency's own assemblyIdentity element, from its "<" to its "/>".
  size_t identityStart = text.rfind('<', dependency);
  std::string identity = text.substr(identityStart, text.find("/>", dependency) - identityStart);
  EXPECT_NE(identity.find("version=\"6.0.0.0\""), std::string::npos) << identity;
  EXPECT_NE(identity.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos) << identity;
  EXPECT_NE(text.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos);
}

// The manifest in force declares per-monitor DPI awareness, as the system reads it: PerMonitorV2
// (and per-monitor for systems before it), and true/pm for those that know only dpiAware.
TEST(ManifestInForceTest, DeclaresPerMonitorDpiAwareness) {
  const struct {
    const wchar_t* ns;
    const wchar_t* name;
    const wchar_t* value;
  } settings[] = {
      {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness",
       L"PerMonitorV2, PerMonitor"},
      {L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", L"true/pm"},
  };
  for (const auto& setting : settings) {
    SCOPED_TRACE(setting.name);
    wchar_t value[64] = {};
    SIZE_T written = 0;
    ASSERT_TRUE(QueryActCtxSettingsW(0, nullptr, setting.ns, setting.name, value, 64, &written));
    EXPECT_STREQ(value, setting.value);
  }
}

TEST_P(ResourcesTest, VersionInformationSaysTheProgramVersion) {
  // Read through version.dll, as the shell's file properties do.
  HMODULE version = LoadLibraryW(L"version.dll");
  ASSERT_NE(version, nullptr);
  auto getSize = reinterpret_cast<DWORD(WINAPI*)(LPCWSTR, LPDWORD)>(
      reinterpret_cast<void*>(GetProcAddress(version, "GetFileVersionInfoSizeW")));
  auto getInfo = reinterpret_cast<BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID)>(
      reinterpret_cast<void*>(GetProcAddress(version, "GetFileVersionInfoW")));
  auto query = reinterpret_cast<BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT)>(
      reinterpret_cast<void*>(GetProcAddress(version, "VerQueryValueW")));
  ASSERT_TRUE(getSize && getInfo && query);

  DWORD ignored = 0;
  DWORD size = getSize(path_.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version information";
  std::vector<BYTE> block(size);
  ASSERT_TRUE(getInfo(path_.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(query(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1)) << "1.0";
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 9)) << "9.0";
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug or pre-release flag";

  // The texts, in the language the translation table names.
  WORD* translation = nullptr;
  ASSERT_TRUE(query(block.data(), L"\\VarFileInfo\\Translation",
                    reinterpret_cast<void**>(&translation), &length));
  ASSERT_GE(length, 4u);
  wchar_t language[16];
  wsprintfW(language, L"%04x%04x", translation[0], translation[1]);
  auto text = [&](const wchar_t* key) -> std::wstring {
    std::wstring path = std::wstring(L"\\StringFileInfo\\") + language + L"\\" + key;
    wchar_t* value = nullptr;
    UINT chars = 0;
    if (!query(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &chars) || !value) {
      return L"<missing>";
    }
    return value;
  };
  EXPECT_EQ(text(L"FileVersion"), kProgramVersion);
  EXPECT_EQ(text(L"ProductVersion"), kProgramVersion);
  EXPECT_EQ(text(L"FileVersion"), L"1.09");
  EXPECT_EQ(text(L"ProductName"), L"Quillbay");
  EXPECT_EQ(text(L"OriginalFilename"), L"quillbay.exe");
  EXPECT_NE(text(L"FileDescription"), L"<missing>");
  EXPECT_NE(text(L"FileDescription"), L"");
  FreeLibrary(version);
}

INSTANTIATE_TEST_SUITE_P(Modules, ResourcesTest,
                         ::testing::Values(Module::kTestProgram, Module::kProgramFile), ModuleName);

// The manifest in force: this test program carries the program's manifest, so the process's
// activation context sends comctl32.dll to the side-by-side Common Controls 6.0 assembly, as it
// does for the program; without the manifest the system's version 5 is loaded.
bool RunningUnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(ManifestInForceTest, CommonControlsLoadedAreVersion6) {
  INITCOMMONCONTROLSEX init = {sizeof(init), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&init));

  ACTCTX_SECTION_KEYED_DATA redirect = {};
  redirect.cbSize = sizeof(redirect);
  EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                       L"comctl32.dll", &redirect))
      << "the activation context does not redirect comctl32.dll";

  HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  ASSERT_NE(controls, nullptr);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(controls, path, MAX_PATH);
  std::wstring loaded = path;
  CharLowerBuffW(&loaded[0], static_cast<DWORD>(loaded.size()));
  EXPECT_NE(loaded.find(L"\\winsxs\\"), std::wstring::npos) << path;
  EXPECT_NE(loaded.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."),
            std::wstring::npos)
      << path;

  auto getVersion = reinterpret_cast<HRESULT(CALLBACK*)(DLLVERSIONINFO*)>(
      reinterpret_cast<void*>(GetProcAddress(controls, "DllGetVersion")));
  ASSERT_NE(getVersion, nullptr);
  DLLVERSIONINFO info = {};
  info.cbSize = sizeof(info);
  ASSERT_EQ(getVersion(&info), S_OK);
  // Wine's comctl32 reports 5.81 from its side-by-side 6.0 copy as well, so under Wine the
  // version number says nothing; the loaded file above shows the assembly in force.
  if (!RunningUnderWine()) {
    EXPECT_EQ(info.dwMajorVersion, 6u);
  }
}

}  // namespace
