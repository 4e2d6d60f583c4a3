// compat's modules: registration, module names and paths, version
// information, string resources and headless dialogs built from a
// registered template.
#include <gtest/gtest.h>

#include <windows.h>

#include <brellan_com.h>

#include <string>
#include <vector>

namespace {

const VS_FIXEDFILEINFO kVersion = {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, 0x00030001, 0x00020058, 0x00030001,
                                   0x00020058,       VS_FFI_FILEFLAGSMASK, 0,         VOS_NT_WINDOWS32,
                                   VFT_DLL,          VFT2_UNKNOWN,         0,         0};
const BrellanStringResource kStrings[] = {{1, L"Copyrights"}, {7, L"Seven"}};
const BrellanDialogItem kItems[] = {{1006, L"Product, ver:", nullptr, 0}, {1004, nullptr, nullptr, 0}};
const BrellanDialogTemplate kDialogs[] = {
    {102, WS_CHILD | DS_SETFONT, 240, 130, kItems, 2},
};
const BrellanModuleInfo kModule = {L"compat_modules_test.ax", &kVersion, kStrings, 2, kDialogs, 1};
const BrellanModuleInfo kBareModule = {L"bare.dll", nullptr, nullptr, 0, nullptr, 0};

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module = BrellanRegisterModule(&kModule);
    ASSERT_NE(nullptr, module);
  }
  HMODULE module = nullptr;
};

std::wstring FileNameOf(HMODULE module) {
  WCHAR path[MAX_PATH];
  DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  return std::wstring(path, length);
}

TEST_F(ModuleTest, HandlesByFileNameAndPaths) {
  EXPECT_EQ(module, GetModuleHandleW(L"compat_modules_test.ax"));
  EXPECT_EQ(module, GetModuleHandleW(L"COMPAT_MODULES_TEST.AX"));
  EXPECT_EQ(module, BrellanRegisterModule(&kModule));  // again: the same handle
  HMODULE bare = BrellanRegisterModule(&kBareModule);
  EXPECT_EQ(bare, GetModuleHandleW(L"bare"));  // no extension means .dll
  EXPECT_NE(module, bare);
  SetLastError(0);
  EXPECT_EQ(nullptr, GetModuleHandleW(L"missing.ax"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());

  std::wstring executable = FileNameOf(nullptr);
  ASSERT_FALSE(executable.empty());
  EXPECT_EQ(executable, FileNameOf(GetModuleHandleW(nullptr)));
  std::wstring path = FileNameOf(module);
  EXPECT_EQ(executable.substr(0, executable.rfind(L'/') + 1) + L"compat_modules_test.ax", path);

  WCHAR small[5];
  SetLastError(0);
  EXPECT_EQ(5u, GetModuleFileNameW(module, small, 5));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(path.substr(0, 4), small);
  EXPECT_EQ(0u, GetModuleFileNameW(reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x1234)), small, 5));
}

TEST_F(ModuleTest, VersionOfARegisteredModuleFile) {
  std::wstring path = FileNameOf(module);
  DWORD handle = 99;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(0u, handle);
  std::vector<BYTE> block(size);
  EXPECT_FALSE(GetFileVersionInfoW(path.c_str(), 0, size - 1, block.data()));
  ASSERT_TRUE(GetFileVersionInfoW(L"compat_modules_test.ax", 0, size, block.data()));  // a bare name too
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&fixed), &length));
  EXPECT_EQ(sizeof(VS_FIXEDFILEINFO), length);
  EXPECT_EQ(0x00030001u, fixed->dwFileVersionMS);
  EXPECT_EQ(0x00020058u, fixed->dwFileVersionLS);
  EXPECT_FALSE(VerQueryValueW(block.data(), L"\\StringFileInfo", reinterpret_cast<LPVOID*>(&fixed), &length));
}

TEST_F(ModuleTest, FilesWithoutAVersion) {
  BrellanRegisterModule(&kBareModule);
  struct Case {
    std::wstring path;
    DWORD error;
  } cases[] = {
      {L"bare.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},          // registered, no version
      {FileNameOf(nullptr), ERROR_RESOURCE_TYPE_NOT_FOUND},  // a file that exists
      {L"/no/such/file.ax", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(0u, GetFileVersionInfoSizeW(c.path.c_str(), nullptr));
    EXPECT_EQ(c.error, GetLastError());
    BYTE block[64];
    EXPECT_FALSE(GetFileVersionInfoW(c.path.c_str(), 0, sizeof(block), block));
  }
}

TEST_F(ModuleTest, StringResources) {
  WCHAR text[32];
  EXPECT_EQ(10, LoadStringW(module, 1, text, 32));
  EXPECT_EQ(std::wstring(L"Copyrights"), text);
  EXPECT_EQ(4, LoadStringW(module, 1, text, 5));  // truncated, terminated
  EXPECT_EQ(std::wstring(L"Copy"), text);
  LPCWSTR direct = nullptr;
  EXPECT_EQ(5, LoadStringW(module, 7, reinterpret_cast<LPWSTR>(&direct), 0));
  EXPECT_EQ(std::wstring(L"Seven"), std::wstring(direct, 5));
  EXPECT_EQ(0, LoadStringW(module, 2, text, 32));
  EXPECT_EQ(0, LoadStringW(nullptr, 1, text, 32));
}

// What the dialog procedure saw.
struct Seen {
  std::vector<UINT> messages;
  LPARAM initParam = 0;
};
Seen gSeen;

INT_PTR CALLBACK RecordingDialogProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  gSeen.messages.push_back(message);
  if (message == WM_INITDIALOG) {
    gSeen.initParam = lParam;
    return TRUE;
  }
  if (message == WM_COMMAND) {
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 77);
    return TRUE;
  }
  return FALSE;
}

TEST_F(ModuleTest, DialogFromTemplateWithControlsTextAndSlots) {
  gSeen = Seen();
  HWND parent = CreateWindowExW(0, L"frame", L"", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, parent);
  HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(102), parent, RecordingDialogProc, 42);
  ASSERT_NE(nullptr, dialog);
  ASSERT_EQ(std::vector<UINT>{WM_INITDIALOG}, gSeen.messages);
  EXPECT_EQ(42, gSeen.initParam);
  EXPECT_EQ(parent, GetParent(dialog));
  EXPECT_FALSE(IsWindowVisible(dialog));
  RECT rect;
  ASSERT_TRUE(GetClientRect(dialog, &rect));
  RECT units = {0, 0, 240, 130};
  ASSERT_TRUE(MapDialogRect(dialog, &units));
  EXPECT_EQ(units.right, rect.right);
  EXPECT_EQ(units.bottom, rect.bottom);

  // Controls: their initial texts, and text set and read back.
  HWND version = GetDlgItem(dialog, 1004);
  ASSERT_NE(nullptr, version);
  EXPECT_EQ(1004, GetDlgCtrlID(version));
  EXPECT_EQ(nullptr, GetDlgItem(dialog, 1005));
  WCHAR text[64];
  EXPECT_EQ(13u, GetDlgItemTextW(dialog, 1006, text, 64));
  EXPECT_EQ(std::wstring(L"Product, ver:"), text);
  EXPECT_EQ(0u, GetDlgItemTextW(dialog, 1004, text, 64));
  EXPECT_TRUE(SetDlgItemTextW(dialog, 1004, L"3.1.02.0088"));
  EXPECT_EQ(11, GetWindowTextLengthW(version));
  EXPECT_EQ(4, GetWindowTextW(version, text, 5));
  EXPECT_EQ(std::wstring(L"3.1."), text);
  EXPECT_FALSE(SetDlgItemTextW(dialog, 1005, L"x"));

  // Messages to the dialog go to its procedure; a handled one answers its
  // DWLP_MSGRESULT.
  EXPECT_EQ(77, SendMessageW(dialog, WM_COMMAND, 0, 0));
  EXPECT_EQ(0, SendMessageW(dialog, WM_USER, 0, 0));
  EXPECT_EQ(0, SetWindowLongPtrW(dialog, DWLP_USER, 1234));
  EXPECT_EQ(1234, GetWindowLongPtrW(dialog, DWLP_USER));
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(RecordingDialogProc), GetWindowLongPtrW(dialog, DWLP_DLGPROC));

  EXPECT_FALSE(ShowWindow(dialog, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_TRUE(MoveWindow(dialog, 5, 6, 100, 50, TRUE));
  ASSERT_TRUE(GetWindowRect(dialog, &rect));
  EXPECT_EQ(5, rect.left);
  EXPECT_EQ(56, rect.bottom);

  // Destruction: WM_DESTROY to the procedure; the dialog and its controls
  // are gone.
  EXPECT_TRUE(DestroyWindow(dialog));
  EXPECT_EQ(WM_DESTROY, gSeen.messages.back());
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_FALSE(IsWindow(version));
  EXPECT_FALSE(DestroyWindow(dialog));
  EXPECT_TRUE(DestroyWindow(parent));
}

TEST_F(ModuleTest, DialogsThatCannotBeMade) {
  HWND parent = CreateWindowExW(0, L"frame", L"", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
  SetLastError(0);
  EXPECT_EQ(nullptr, CreateDialogParamW(module, MAKEINTRESOURCEW(103), parent, RecordingDialogProc, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND), GetLastError());
  EXPECT_EQ(nullptr, CreateDialogParamW(nullptr, MAKEINTRESOURCEW(102), parent, RecordingDialogProc, 0));
  SetLastError(0);
  EXPECT_EQ(nullptr, CreateDialogParamW(module, MAKEINTRESOURCEW(102), nullptr, RecordingDialogProc, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD), GetLastError());
  DestroyWindow(parent);
  EXPECT_EQ(nullptr, CreateDialogParamW(module, MAKEINTRESOURCEW(102), parent, RecordingDialogProc, 0));
}

}  // namespace
