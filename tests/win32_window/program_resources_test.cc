// The program's resources as Windows and Explorer read them: the icon, the
// version strings and the manifest, in the tests' executable, which links
// them too, and in the program itself.

#include <windows.h>

#include <shellapi.h>

#include <cwctype>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "win32_window/resource_ids.h"
#include "text/wide_text_win32.h"
#include "window_test_support.h"

namespace harvolin {
namespace {

/// Reads the version resource of the executable `program` into `block`.
void read_version_info(const std::wstring& program, std::vector<char>& block) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource in the program";
  block.resize(size);
  ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, block.data()));
}

TEST(ProgramResourcesTest, ExecutableCarriesIconVersionAndManifest) {
  // The tests' executable links the program's resources.
  EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(HARVOLIN_ICON_ID), RT_GROUP_ICON), nullptr);
  EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_MANIFEST), nullptr);
  // The manifest's common controls 6, whose buttons and entries take the
  // system's visual style: Windows loads them side by side, from WinSxS.
  HMODULE common_controls = GetModuleHandleW(L"comctl32.dll");
  ASSERT_NE(common_controls, nullptr);
  wchar_t loaded[MAX_PATH] = {};
  GetModuleFileNameW(common_controls, loaded, MAX_PATH);
  std::wstring loaded_path(loaded);
  for (wchar_t& c : loaded_path) c = static_cast<wchar_t>(towlower(c));
  EXPECT_NE(loaded_path.find(L"\\winsxs\\"), std::wstring::npos) << utf8_from_wide(loaded_path);
  EXPECT_NE(loaded_path.find(L"common-controls"), std::wstring::npos)
      << utf8_from_wide(loaded_path);

  // The program's VERSIONINFO is the project's version.
  const std::wstring program = test::program_path();
  std::vector<char> block;
  ASSERT_NO_FATAL_FAILURE(read_version_info(program, block));
  wchar_t* text = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\FileVersion",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::wstring(text), wide_from_utf8(HARVOLIN_PROJECT_VERSION));
  VS_FIXEDFILEINFO* fixed = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numbers, HARVOLIN_PROJECT_VERSION);
  // And its icon, which Explorer shows for the file.
  HICON icon = nullptr;
  EXPECT_EQ(ExtractIconExW(program.c_str(), 0, &icon, nullptr, 1), 1u);
  if (icon != nullptr) DestroyIcon(icon);
}

/// A string of the program's VERSIONINFO, and what it must be.
struct VersionString {
  const char* name;
  std::wstring expected;
};

void PrintTo(const VersionString& string, std::ostream* out) { *out << string.name; }

class ProgramVersionStringTest : public ::testing::TestWithParam<VersionString> {};

// What Explorer's Properties and Task Manager show for the program.
TEST_P(ProgramVersionStringTest, IsWhatTheUserIsShown) {
  std::vector<char> block;
  ASSERT_NO_FATAL_FAILURE(read_version_info(test::program_path(), block));
  const std::wstring key =
      L"\\StringFileInfo\\040904B0\\" + wide_from_utf8(GetParam().name);
  wchar_t* text = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&text), &length))
      << "no " << GetParam().name;
  EXPECT_EQ(utf8_from_wide(text), utf8_from_wide(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Strings, ProgramVersionStringTest,
    ::testing::Values(
        VersionString{"ProductName", L"ハルヴォリン"},
        VersionString{"FileDescription", L"ハルヴォリン"},
        VersionString{"CompanyName", L"The ハルヴォリン contributors"},
        // The copyright line of LICENSE.
        VersionString{"LegalCopyright", wide_from_utf8(HARVOLIN_LICENSE_COPYRIGHT)},
        VersionString{"ProductVersion", wide_from_utf8(HARVOLIN_PROJECT_VERSION)}),
    [](const ::testing::TestParamInfo<VersionString>& info) {
      return std::string(info.param.name);
    });

TEST(ProgramResourcesTest, ManifestDeclaresLongPathAwareness) {
  HMODULE program = LoadLibraryExW(test::program_path().c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr) << GetLastError();
  HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(found, nullptr) << "no manifest in the program";
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(program, found)));
  const std::string manifest(bytes, SizeofResource(program, found));
  FreeLibrary(program);
  // In the application's windowsSettings, in the namespace of Windows 10's settings.
  const std::size_t settings = manifest.find("<windowsSettings>");
  const std::size_t aware = manifest.find(
      "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
      "</longPathAware>");
  ASSERT_NE(aware, std::string::npos) << manifest;
  EXPECT_LT(settings, aware);
  EXPECT_LT(aware, manifest.find("</windowsSettings>"));
}

}  // namespace
}  // namespace harvolin
