/*
 * Checks how the layer maps known folders and drive letters onto folders inside the test's
 * temporary tree, and how the shell folder calls answer and create them. The environment variables
 * VQ_COMMON_APPDATA, XDG_DATA_HOME and VQ_DRIVE_D steer the results, and each test changes them
 * with setenv and unsetenv. Later expectations in the same test depend on the earlier changes, so
 * the order of steps matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/PathEncoding.h"
#include "base/TextEncoding.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/LastError.h"
#include "tests/platform/PrintCString.h"
#include "tests/support/TestEnv.h"

namespace {

// Turns a filesystem path into the wide string form that the folder functions return, so both
// sides of each comparison have the same type.
std::wstring C(const std::filesystem::path& p) { return vq::FromFsPath(p); }

TEST(KnownFolders, OverridesPointTheFoldersIntoTheTest) {
  // The first two checks pass only because the environment already points both folders into the
  // temporary tree when the test starts.
  EXPECT_EQ(vq::ProgramFolder(), C(vqtest::TempPath("program")));
  EXPECT_EQ(vq::CommonAppDataFolder(), C(vqtest::TempPath("appdata")));
  unsetenv("VQ_COMMON_APPDATA");
  // The trailing slash in "xdg/" is dropped from the result, as the expected path without a slash
  // shows.
  setenv("XDG_DATA_HOME", vqtest::TempPath("xdg/").c_str(), 1);
  EXPECT_EQ(vq::CommonAppDataFolder(), C(vqtest::TempPath("xdg")));
  unsetenv("XDG_DATA_HOME");
  // With both variables unset, the fallback is .local/share under the test's home folder.
  EXPECT_EQ(vq::CommonAppDataFolder(), C(vqtest::TempPath("home/.local/share")));
}

TEST(KnownFolders, ModuleFileNameLivesInTheProgramFolder) {
  wchar_t buffer[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  ASSERT_GT(n, 0u);
  CString path(buffer);
  // Cuts the module path at its last '/' to get its folder, which must equal the program folder.
  EXPECT_EQ(path.Left(path.ReverseFind(L'/')), CString(vq::ProgramFolder()));
  wchar_t small[4];
  // With a 4-character buffer the call returns 4, sets ERROR_INSUFFICIENT_BUFFER and still ends
  // the text with a NUL in the last slot.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(small[3], L'\0');
}

TEST(KnownFolders, DriveLetters) {
  EXPECT_EQ(vq::DriveRoot(L'c'), L"/");
  EXPECT_EQ(vq::DriveRoot(L'D'), C(vqtest::TempPath("home")));  // default: the home folder
  // Bits 2 and 3 are set, so drives C and D are reported; D exists only while it maps to a folder.
  EXPECT_EQ(GetLogicalDrives(), 0b1100u);
  setenv("VQ_DRIVE_D", vqtest::TempPath("dd").c_str(), 1);
  // Once VQ_DRIVE_D names a folder that does not exist, the D drive has no root until that folder
  // is created on the next line.
  EXPECT_TRUE(vq::DriveRoot(L'D').empty());  // its folder does not exist
  std::filesystem::create_directories(vqtest::TempPath("dd"));
  EXPECT_EQ(vq::DrivePath(L'D', L"Ketterby"), C(vqtest::TempPath("dd/Ketterby")));
  // Windows folders: '\\' and '/' both separate, either letter case.
  EXPECT_EQ(vq::DriveLetterFolder(L"D:\\扫描文件\\发票"), C(vqtest::TempPath("dd/扫描文件/发票")));
  EXPECT_EQ(vq::DriveLetterFolder(L"d:/Scans/"), C(vqtest::TempPath("dd/Scans")));
  EXPECT_EQ(vq::DriveLetterFolder(L"D:"), C(vqtest::TempPath("dd")));
  EXPECT_EQ(vq::DriveLetterFolder(L"c:\\Scans"), L"/Scans");
  // Each of these is refused: a plain relative name, a drive-relative "D:scans", the unmapped E, a
  // UNC path, a non-ASCII letter and the empty string.
  for (const wchar_t* notLettered : {L"scans", L"D:scans", L"E:\\Scans", L"\\\\server\\share", L"扫:\\x", L""})
    EXPECT_TRUE(vq::DriveLetterFolder(notLettered).empty()) << vq::WideToUtf8(notLettered);
  // An empty VQ_DRIVE_D removes D altogether, so the mask drops to bit 2 (C only) and paths on D
  // come back empty.
  setenv("VQ_DRIVE_D", "", 1);
  EXPECT_TRUE(vq::DriveRoot(L'D').empty());
  EXPECT_EQ(GetLogicalDrives(), 0b0100u);
  EXPECT_TRUE(vq::DrivePath(L'D', L"Ketterby").empty());
  EXPECT_EQ(vq::DrivePath(L'C', L"Ketterby"), L"/Ketterby");
  EXPECT_TRUE(vq::DriveRoot(L'E').empty());
}

TEST(KnownFolders, JoinPathUsesOneSeparator) {
  EXPECT_EQ(vq::JoinPath(L"/a/", L"/b"), L"/a/b");
  EXPECT_EQ(vq::JoinPath(L"/", L"b"), L"/b");
  EXPECT_EQ(vq::JoinPath(L"/a", L""), L"/a");
}

TEST(KnownFolders, CommonAppDataIsCreatedOnRequest) {
  setenv("VQ_COMMON_APPDATA", vqtest::TempPath("pm/x").c_str(), 1);
  wchar_t out[MAX_PATH];
  // Without CSIDL_FLAG_CREATE a missing folder gives E_FAIL; with the flag the same call creates
  // it and returns S_OK.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, out), E_FAIL);
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, out),
            S_OK);
  EXPECT_EQ(CString(out), C(vqtest::TempPath("pm/x")));
  EXPECT_TRUE(std::filesystem::is_directory(vqtest::TempPath("pm/x")));
  EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, out, CSIDL_COMMON_APPDATA, FALSE));
}

TEST(KnownFolders, CreateDirectoryExMakesEveryLevel) {
  CString deep = C(vqtest::TempPath("l1/l2/l3"));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, deep, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::is_directory(vqtest::TempPath("l1/l2/l3")));
  // A second call on a folder that already exists reports ERROR_ALREADY_EXISTS rather than
  // success.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, deep, nullptr), ERROR_ALREADY_EXISTS);
  vqtest::WriteFile(vqtest::TempPath("file"), "x");
  // A regular file at the path gives ERROR_FILE_EXISTS, and a path below a file cannot be created.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, C(vqtest::TempPath("file")).c_str(), nullptr), ERROR_FILE_EXISTS);
  EXPECT_NE(SHCreateDirectoryExW(nullptr, C(vqtest::TempPath("file/sub")).c_str(), nullptr), ERROR_SUCCESS);
  // Only absolute paths are taken; a relative one gives ERROR_BAD_PATHNAME.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"relative/x", nullptr), ERROR_BAD_PATHNAME);
}

}  // namespace
