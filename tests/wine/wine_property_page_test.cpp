// The property page in Wine's property frame on an X server: the frame that
// OleCreatePropertyFrame shows for the filter's pages (ISpecifyPropertyPages)
// holds the page, whose control 1004 reads the DLL's file version; the test
// closes the frame itself. property_page_test.sh runs this under Xvfb and
// takes the screenshot while the frame is shown (BRELLAN_PAGE_SHOWN and
// BRELLAN_PAGE_SHOT name the files of that handshake). Wine's frame never
// calls Apply or IsPageDirty: the second test calls them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <olectl.h>

#include "filter/audio_decoder_control.h"
#include "filter/audio_decoder_filter.h"
#include "tests/support/page_site.h"
#include "tests/wine/wine_module.h"

namespace {

const WCHAR kCaption[] = L"Halvo MPEG Non-Pro Audio Decoder";

// The DLL's file version as the page must show it.
std::string DllVersionText() {
  const std::string path = wine_module::DllPath();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  std::string block(size, '\0');
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!size || !GetFileVersionInfoA(path.c_str(), handle, size, &block[0]) ||
      !VerQueryValueA(&block[0], "\\", reinterpret_cast<void**>(&info), &length))
    return "<no version resource>";
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%02u.%04u", unsigned(HIWORD(info->dwFileVersionMS)),
                unsigned(LOWORD(info->dwFileVersionMS)), unsigned(HIWORD(info->dwFileVersionLS)),
                unsigned(LOWORD(info->dwFileVersionLS)));
  return text;
}

std::string WindowText(HWND window) {
  char text[300] = {0};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

struct WindowSearch {
  int id = 0;
  HWND found = nullptr;
};

BOOL CALLBACK MatchFrame(HWND w, LPARAM p) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  WCHAR title[256] = {0};
  GetWindowTextW(w, title, 256);
  if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || !wcsstr(title, kCaption)) return TRUE;
  reinterpret_cast<WindowSearch*>(p)->found = w;
  return FALSE;
}

BOOL CALLBACK MatchControl(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<WindowSearch*>(p);
  if (GetDlgCtrlID(w) != s->id) return TRUE;
  s->found = w;
  return FALSE;
}

// The visible top-level window of this process with the frame's caption.
HWND FindFrame() {
  WindowSearch search;
  EnumWindows(MatchFrame, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A descendant of `parent` with the control id `id`.
HWND FindControl(HWND parent, int id) {
  WindowSearch search;
  search.id = id;
  EnumChildWindows(parent, MatchControl, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool FileAppears(const char* path, DWORD timeoutMs) {
  for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(50);
  }
  return false;
}

class WinePropertyPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registered = wine_module::Regsvr32("") == 0; }
  static void TearDownTestSuite() { wine_module::Regsvr32("/u"); }
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com));
    ASSERT_TRUE(registered) << "regsvr32 " << wine_module::DllPath();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_HalvoAudioDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     filter.OutVoid()));
  }
  void TearDown() override {
    filter.Reset();
    if (SUCCEEDED(com)) CoUninitialize();
  }
  static bool registered;
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ComRef<IUnknown> filter;
};

bool WinePropertyPage::registered = false;

TEST_F(WinePropertyPage, TheFrameShowsThePageWithTheVersion) {
  ComRef<ISpecifyPropertyPages> specify;
  ASSERT_EQ(S_OK, filter->QueryInterface(IID_ISpecifyPropertyPages, specify.OutVoid()));
  CAUUID pages = {};
  ASSERT_EQ(S_OK, specify->GetPages(&pages));
  ASSERT_EQ(1u, pages.cElems);

  // The frame runs its own message loop on this thread; a watcher finds it,
  // reads it, has the screenshot taken and closes it.
  std::string version = "<frame not found>", productLine, frameTitle;
  bool shot = false;
  std::thread watcher([&] {
    HWND frame = nullptr, control = nullptr;
    for (int i = 0; i < 400 && !control; ++i) {  // up to 20 s
      Sleep(50);
      frame = FindFrame();
      control = frame ? FindControl(frame, 1004) : nullptr;
      if (control && WindowText(control).empty()) control = nullptr;
    }
    if (!control) {
      if (frame) PostMessageW(frame, WM_CLOSE, 0, 0);
      return;
    }
    version = WindowText(control);
    productLine = WindowText(FindControl(frame, 1006));
    frameTitle = WindowText(frame);
    const char* shown = std::getenv("BRELLAN_PAGE_SHOWN");
    const char* taken = std::getenv("BRELLAN_PAGE_SHOT");
    if (shown && taken) {
      Sleep(300);  // let the frame finish painting
      if (FILE* f = std::fopen(shown, "w")) std::fclose(f);
      shot = FileAppears(taken, 30000);
    }
    PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
  });
  IUnknown* objects[] = {filter.Get()};
  const HRESULT hr = OleCreatePropertyFrame(nullptr, 0, 0, kCaption, 1, objects, pages.cElems, pages.pElems, 0, 0,
                                            nullptr);
  watcher.join();
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(DllVersionText(), version);
  EXPECT_EQ("Halvo MPEG Audio Decoder, ver:", productLine);
  std::printf("frame \"%s\": control 1004 reads \"%s\"\n", frameTitle.c_str(), version.c_str());
  if (std::getenv("BRELLAN_PAGE_SHOWN")) {
    EXPECT_TRUE(shot) << "no screenshot was taken";
  }
}

TEST_F(WinePropertyPage, ApplyAndIsPageDirtyOnAShownPage) {
  ComRef<IPropertyPage> page;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AudioDecoderPropertyPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                   page.OutVoid()));
  RecordingPageSite site;
  ASSERT_EQ(S_OK, page->SetPageSite(&site));
  IUnknown* objects[] = {filter.Get()};
  ASSERT_EQ(S_OK, page->SetObjects(1, objects));
  HWND window = CreateWindowExW(0, L"STATIC", L"page host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 400,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  const RECT rect = {0, 0, 600, 360};
  ASSERT_EQ(S_OK, page->Activate(window, &rect, FALSE));
  EXPECT_EQ(std::vector<DWORD>{PROPPAGESTATUS_CLEAN}, site.statuses);
  HWND dialog = GetWindow(window, GW_CHILD);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(DllVersionText(), WindowText(FindControl(dialog, 1004)));
  SendMessageW(dialog, WM_COMMAND, 1005, 0);
  EXPECT_EQ((std::vector<DWORD>{PROPPAGESTATUS_CLEAN, PROPPAGESTATUS_CLEAN}), site.statuses);
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  EXPECT_EQ(S_OK, page->Apply());
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  EXPECT_EQ(S_OK, page->Deactivate());
  EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
  EXPECT_EQ(S_OK, page->SetPageSite(nullptr));
  DestroyWindow(window);
}

}  // namespace
