// The property pages in Wine's property frame on an X server: the frame that
// OleCreatePropertyFrame shows for the filter's pages (ISpecifyPropertyPages)
// holds the "Copyrights" page, whose control 1004 reads the DLL's file
// version, and the "Settings" page, which shows the stored settings, takes
// changes sent to its controls as a user's and writes them on Apply; the
// test closes the frame itself. property_page_test.sh runs this under Xvfb
// and takes the screenshots the test asks for (BRELLAN_PAGE_SHOTS names the
// folder of that handshake). Wine's frame never calls Apply or IsPageDirty:
// the test calls them on the page the frame made, which a class object of
// its own hands out, and a page in a window of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <olectl.h>

#include "filter/audio_decoder_control.h"
#include "filter/audio_decoder_filter.h"
#include "tests/support/page_site.h"
#include "tests/wine/wine_module.h"
#include "settings/decoder_settings.h"
#include "ui/page_dialog.h"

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

bool FileAppears(const std::string& path, DWORD timeoutMs) {
  for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(50);
  }
  return false;
}

// Has property_page_test.sh take a screenshot NAME.png of the screen; true
// once it is taken, false without the script (or when it takes too long).
bool Screenshot(const char* name) {
  const char* dir = std::getenv("BRELLAN_PAGE_SHOTS");
  if (!dir) return false;
  Sleep(300);  // let the frame finish painting
  const std::string base = std::string(dir) + "/" + name;
  if (FILE* f = std::fopen((base + ".request").c_str(), "w")) std::fclose(f);
  return FileAppears(base + ".done", 30000);
}

// A page of the DLL's in a window of the test's own, with a site that
// records what the page tells it.
struct HostedPage {
  // Creates the page of `clsid`, gives it the site and `object`, and
  // activates it in a new window; false (with the test failed) when a step
  // fails.
  bool Open(REFCLSID clsid, IUnknown* object) {
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.OutVoid()));
    if (!page) return false;
    EXPECT_EQ(S_OK, page->SetPageSite(&site));
    IUnknown* objects[] = {object};
    EXPECT_EQ(S_OK, page->SetObjects(1, objects));
    window = CreateWindowExW(0, L"STATIC", L"page host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 400, nullptr,
                             nullptr, nullptr, nullptr);
    EXPECT_TRUE(window);
    return window && Activate();
  }
  bool Activate() {
    EXPECT_EQ(S_OK, page->Activate(window, &kRect, FALSE));
    dialog = GetWindow(window, GW_CHILD);
    EXPECT_TRUE(dialog);
    return dialog != nullptr;
  }
  // Deactivated, without its object and site, as a frame closes it.
  void Close() {
    EXPECT_EQ(S_OK, page->Deactivate());
    EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
    EXPECT_EQ(S_OK, page->SetPageSite(nullptr));
    page.Reset();
    DestroyWindow(window);
  }

  static constexpr RECT kRect = {0, 0, 600, 360};
  ComRef<IPropertyPage> page;
  RecordingPageSite site;
  HWND window = nullptr;
  HWND dialog = nullptr;
};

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
  ASSERT_EQ(2u, pages.cElems);
  EXPECT_TRUE(IsEqualCLSID(CLSID_AudioDecoderPropertyPage, pages.pElems[0]));
  EXPECT_TRUE(IsEqualCLSID(CLSID_AudioDecoderSettingsPage, pages.pElems[1]));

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
    shot = Screenshot("property-page");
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
  if (std::getenv("BRELLAN_PAGE_SHOTS")) {
    EXPECT_TRUE(shot) << "no screenshot was taken";
  }
}

TEST_F(WinePropertyPage, ApplyAndIsPageDirtyOnAShownPage) {
  HostedPage hosted;
  ASSERT_TRUE(hosted.Open(CLSID_AudioDecoderPropertyPage, filter.Get()));
  IPropertyPage* page = hosted.page.Get();
  EXPECT_EQ(std::vector<DWORD>{PROPPAGESTATUS_CLEAN}, hosted.site.statuses);
  EXPECT_EQ(DllVersionText(), WindowText(FindControl(hosted.dialog, 1004)));
  SendMessageW(hosted.dialog, WM_COMMAND, 1005, 0);
  EXPECT_EQ((std::vector<DWORD>{PROPPAGESTATUS_CLEAN, PROPPAGESTATUS_CLEAN}), hosted.site.statuses);
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  EXPECT_EQ(S_OK, page->Apply());
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  hosted.Close();
}

// ---- The "Settings" page ----------------------------------------------------

const char kSettingsKey[] = "software\\Halvo\\Brellan\\2.5\\AudioDecoder";

void PutSettings(const std::map<std::string, DWORD>& values) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_WRITE, nullptr, &key, nullptr));
  for (const auto& v : values)
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, v.first.c_str(), 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&v.second), sizeof v.second));
  RegCloseKey(key);
}

// Every setting of the table as stored: its REG_DWORD, as text ("<none>"
// when it is missing or of another type).
std::map<std::string, std::string> StoredSettings() {
  std::map<std::string, std::string> stored;
  HKEY key = nullptr;
  const bool open = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
  for (const SettingInfo& info : kDecoderSettings) {
    DWORD value = 0, type = 0, size = sizeof value;
    const bool got = open && RegQueryValueExA(key, info.name, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                              &size) == ERROR_SUCCESS && type == REG_DWORD;
    stored[info.name] = got ? std::to_string(value) : "<none>";
  }
  if (open) RegCloseKey(key);
  return stored;
}

// Hands out the DLL's settings pages and keeps the last one made, so that
// the test reaches the page that the frame creates and shows.
class KeepingFactory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    const HRESULT hr = inner->CreateInstance(outer, riid, ppv);
    if (SUCCEEDED(hr) && !outer) static_cast<IUnknown*>(*ppv)->QueryInterface(IID_IPropertyPage, page.OutVoid());
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override { return inner->LockServer(lock); }

  ULONG refs = 1;
  ComRef<IClassFactory> inner;
  ComRef<IPropertyPage> page;
};

// The page's controls, driven as a user drives them: the control's own
// message, then (where the control does not send one itself) the
// notification it sends its dialog.
std::string Corners(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

struct PageControls {
  HWND dialog = nullptr;

  HWND Item(int id) const { return GetDlgItem(dialog, id); }
  std::string Text(int id) const { return WindowText(Item(id)); }
  bool Checked(int id) const { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
  LRESULT Slider(int id) const { return SendMessageW(Item(id), TBM_GETPOS, 0, 0); }
  // The value the list's selected entry stands for; -1 for none.
  LRESULT Listed(int id) const {
    const LRESULT at = SendMessageW(Item(id), CB_GETCURSEL, 0, 0);
    return at < 0 ? -1 : SendMessageW(Item(id), CB_GETITEMDATA, WPARAM(at), 0);
  }

  void Click(int id) const { SendMessageW(Item(id), BM_CLICK, 0, 0); }
  void Pick(int id, LRESULT value) const {
    const LRESULT count = SendMessageW(Item(id), CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      if (SendMessageW(Item(id), CB_GETITEMDATA, WPARAM(i), 0) != value) continue;
      SendMessageW(Item(id), CB_SETCURSEL, WPARAM(i), 0);
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(Item(id)));
    }
  }
  void Slide(int id, int position) const {
    SendMessageW(Item(id), TBM_SETPOS, TRUE, position);
    SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), LPARAM(Item(id)));
    SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), LPARAM(Item(id)));
  }

  // What the page shows, by setting.
  std::map<std::string, std::string> Shown() const {
    return {{"CompressionMode", std::to_string(Listed(IDC_SET_RANGE))},
            {"HDR", std::to_string(Slider(IDC_SET_CUT)) + " " + Text(IDC_SET_CUT_VALUE)},
            {"LDR", std::to_string(Slider(IDC_SET_BOOST)) + " " + Text(IDC_SET_BOOST_VALUE)},
            {"DialogNormalization", Checked(IDC_SET_DIALNORM) ? "on" : "off"},
            {"SurroundCompatible", Checked(IDC_SET_SURROUND) ? "on" : "off"},
            {"EnableLFE", Checked(IDC_SET_LFE) ? "on" : "off"},
            {"OutputChannels", std::to_string(Listed(IDC_SET_CHANNELS))},
            {"AC3SPDIFEnabled", Checked(IDC_SET_SPDIF) ? "on" : "off"},
            {"SPDIFoutOnly", std::string(Checked(IDC_SET_SPDIF_ONLY) ? "on" : "off") +
                                 (Enabled(IDC_SET_SPDIF_ONLY) ? "" : ", disabled")}};
  }

  // The page's controls in the order Tab visits them, from the frame's
  // first stop on the page on; `frame` is the dialog that runs the keys.
  std::vector<int> TabOrder(HWND frame) const {
    std::vector<int> ids;
    HWND at = GetNextDlgTabItem(frame, Item(IDC_SET_RANGE), TRUE);
    for (int i = 0; i < 40; ++i) {
      at = GetNextDlgTabItem(frame, at, FALSE);
      if (GetParent(at) != dialog) {
        if (!ids.empty()) break;
        continue;
      }
      if (!ids.empty() && GetDlgCtrlID(at) == ids.front()) break;
      ids.push_back(GetDlgCtrlID(at));
    }
    return ids;
  }

  // What does not fit: a control outside the part of the page that its
  // host shows (Wine's frame may make the dialog larger than its host, not
  // smaller), two controls on top of each other, a text wider than its
  // control (a check box's text beside its box), two controls with one
  // mnemonic, or a note that needs more lines than it has.
  std::vector<std::string> Misfits() const {
    std::vector<std::string> misfits;
    RECT page, host, shown;
    GetClientRect(dialog, &page);
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&page), 2);
    GetClientRect(GetParent(dialog), &host);
    MapWindowPoints(GetParent(dialog), nullptr, reinterpret_cast<POINT*>(&host), 2);
    IntersectRect(&shown, &page, &host);
    RECT inter;
    std::vector<std::pair<int, RECT>> placed;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      const int id = GetDlgCtrlID(c);
      RECT r;
      GetWindowRect(c, &r);
      if (!IntersectRect(&inter, &r, &shown) || !EqualRect(&inter, &r))
        misfits.push_back(std::to_string(id) + " " + Corners(r) + " leaves the page " + Corners(shown));
      for (const auto& other : placed)
        if (IntersectRect(&inter, &r, &other.second))
          misfits.push_back(std::to_string(id) + " covers " + std::to_string(other.first));
      placed.emplace_back(id, r);
    }
    for (int id : {IDC_SET_RANGE_LABEL, IDC_SET_CUT_LABEL, IDC_SET_BOOST_LABEL, IDC_SET_DIALNORM, IDC_SET_SURROUND,
                   IDC_SET_LFE, IDC_SET_CHANNELS_LABEL, IDC_SET_SPDIF, IDC_SET_SPDIF_ONLY})
      if (Needs(id, WindowText(Item(id)), 0).cx > Room(id).cx) misfits.push_back(std::to_string(id) + " clips its text");
    // Each mnemonic (the letter after '&') leads to one control only.
    std::map<char, int> mnemonics;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      const std::string text = WindowText(c);
      const size_t at = text.find('&');
      if (at == std::string::npos || at + 1 >= text.size()) continue;
      const char key = char(toupper(text[at + 1]));
      if (mnemonics.count(key))
        misfits.push_back(std::to_string(GetDlgCtrlID(c)) + " repeats the mnemonic of " +
                          std::to_string(mnemonics[key]));
      mnemonics[key] = GetDlgCtrlID(c);
    }
    for (const char* note : {SETTINGS_NOTE_TAKES_EFFECT, SETTINGS_NOTE_READ_FAILED, SETTINGS_NOTE_WRITE_FAILED})
      if (Needs(IDC_SET_NOTE, note, DT_WORDBREAK).cy > Room(IDC_SET_NOTE).cy)
        misfits.push_back(std::string("the note \"") + note + "\" needs more lines");
    return misfits;
  }

  // The room a control has for its text: a check box's, beside its box.
  SIZE Room(int id) const {
    RECT r;
    GetClientRect(Item(id), &r);
    const bool check = (GetWindowLongW(Item(id), GWL_STYLE) & 0xF) == BS_AUTOCHECKBOX;
    return SIZE{r.right - (check ? GetSystemMetrics(SM_CXMENUCHECK) + 4 : 0), r.bottom};
  }
  // The size `text` takes in the control's font, within its width.
  SIZE Needs(int id, const std::string& text, UINT wrap) const {
    HWND c = Item(id);
    HDC dc = GetDC(c);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(c, WM_GETFONT, 0, 0)));
    RECT r = {0, 0, Room(id).cx, 0};
    DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT | wrap | (wrap ? 0 : DT_SINGLELINE));
    SelectObject(dc, old);
    ReleaseDC(c, dc);
    return SIZE{r.right, r.bottom};
  }
};

using Shown = std::map<std::string, std::string>;

// What the test stores before the page opens: values of every kind,
// among them a boolean stored as 2 and a scale beyond its range, which the
// page shows as on and as full and leaves as they are unless changed.
const std::map<std::string, DWORD> kStoredBefore = {
    {"CompressionMode", 1}, {"DialogNormalization", 0}, {"HDR", 128},         {"LDR", 300},
    {"SurroundCompatible", 2}, {"EnableLFE", 1},     {"AC3SPDIFEnabled", 0}, {"SPDIFoutOnly", 1},
    {"OutputChannels", 0}};
const Shown kShownBefore = {{"CompressionMode", "1"},      {"HDR", "128 50%"},         {"LDR", "256 117%"},
                            {"DialogNormalization", "off"}, {"SurroundCompatible", "on"}, {"EnableLFE", "on"},
                            {"OutputChannels", "0"},        {"AC3SPDIFEnabled", "off"},
                            {"SPDIFoutOnly", "on, disabled"}};

// The user's changes, and what the page and the store show after Apply.
void Change(const PageControls& c) {
  c.Pick(IDC_SET_RANGE, 2);
  c.Slide(IDC_SET_CUT, 200);
  c.Click(IDC_SET_SPDIF);
  c.Click(IDC_SET_SPDIF_ONLY);
  c.Click(IDC_SET_LFE);
  c.Pick(IDC_SET_CHANNELS, 2);
  c.Click(IDC_SET_DIALNORM);  // and back: no change
  c.Click(IDC_SET_DIALNORM);
}
const Shown kShownAfter = {{"CompressionMode", "2"},      {"HDR", "200 78%"},          {"LDR", "256 117%"},
                           {"DialogNormalization", "off"}, {"SurroundCompatible", "on"}, {"EnableLFE", "off"},
                           {"OutputChannels", "2"},        {"AC3SPDIFEnabled", "on"},  {"SPDIFoutOnly", "off"}};
const Shown kStoredAfter = {{"CompressionMode", "2"},     {"HDR", "200"},            {"LDR", "300"},
                            {"DialogNormalization", "0"}, {"SurroundCompatible", "2"}, {"EnableLFE", "0"},
                            {"OutputChannels", "2"},      {"AC3SPDIFEnabled", "1"},  {"SPDIFoutOnly", "0"}};

const std::vector<int> kTabOrder = {IDC_SET_RANGE, IDC_SET_CUT, IDC_SET_BOOST, IDC_SET_DIALNORM, IDC_SET_SURROUND,
                                    IDC_SET_LFE, IDC_SET_CHANNELS, IDC_SET_SPDIF};

TEST_F(WinePropertyPage, TheSettingsPageInTheFrameShowsEditsAndApplies) {
  PutSettings(kStoredBefore);
  KeepingFactory keeper;
  ASSERT_EQ(S_OK, CoGetClassObject(CLSID_AudioDecoderSettingsPage, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   keeper.inner.OutVoid()));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_AudioDecoderSettingsPage, &keeper, CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie));
  ComRef<ISpecifyPropertyPages> specify;
  ASSERT_EQ(S_OK, filter->QueryInterface(IID_ISpecifyPropertyPages, specify.OutVoid()));
  CAUUID pages = {};
  ASSERT_EQ(S_OK, specify->GetPages(&pages));

  // The watcher turns to the Settings tab, reads the page, changes it,
  // applies it and closes the frame; the checks follow on this thread.
  Shown before, changed, applied;
  std::vector<std::string> misfits;
  std::vector<int> tabBefore, tabAfter;
  std::string title, note, tabs[2];
  HRESULT dirtyBefore = E_FAIL, dirtyChanged = E_FAIL, applyResult = E_FAIL, dirtyApplied = E_FAIL;
  bool shot = false, found = false;
  std::thread watcher([&] {
    HWND frame = nullptr;
    PageControls c;
    for (int i = 0; i < 400 && !c.dialog; ++i) {  // up to 20 s
      Sleep(50);
      frame = FindFrame();
      if (!frame) continue;
      SendMessageW(frame, PSM_SETCURSEL, 1, 0);
      HWND range = FindControl(frame, IDC_SET_RANGE);
      if (range && IsWindowVisible(range)) c.dialog = GetParent(range);
    }
    found = c.dialog && keeper.page;
    if (!found) {
      if (frame) PostMessageW(frame, WM_CLOSE, 0, 0);
      return;
    }
    HWND tabControl = FindWindowExW(frame, nullptr, WC_TABCONTROLW, nullptr);
    for (int i = 0; i < 2; ++i) {
      WCHAR text[64] = {0};
      TCITEMW item = {};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = 64;
      if (tabControl && SendMessageW(tabControl, TCM_GETITEMW, i, LPARAM(&item)))
        for (int k = 0; text[k]; ++k) tabs[i] += char(text[k]);
    }
    before = c.Shown();
    dirtyBefore = keeper.page->IsPageDirty();
    tabBefore = c.TabOrder(frame);
    misfits = c.Misfits();
    Change(c);
    changed = c.Shown();
    dirtyChanged = keeper.page->IsPageDirty();
    tabAfter = c.TabOrder(frame);
    shot = Screenshot("settings-page");
    applyResult = keeper.page->Apply();
    dirtyApplied = keeper.page->IsPageDirty();
    applied = c.Shown();
    note = c.Text(IDC_SET_NOTE);
    PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
  });
  IUnknown* objects[] = {filter.Get()};
  const HRESULT hr = OleCreatePropertyFrame(nullptr, 0, 0, kCaption, 1, objects, pages.cElems, pages.pElems, 0, 0,
                                            nullptr);
  watcher.join();
  CoRevokeClassObject(cookie);
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(S_OK, hr);
  ASSERT_TRUE(found) << "the frame's Settings page was not found";
  EXPECT_EQ("Copyrights", tabs[0]);
  EXPECT_EQ("Settings", tabs[1]);
  EXPECT_EQ(kShownBefore, before);
  EXPECT_EQ(S_FALSE, dirtyBefore);
  EXPECT_EQ(std::vector<std::string>(), misfits);
  EXPECT_EQ(kTabOrder, tabBefore) << "S/PDIF only is disabled, so Tab passes it by";
  std::vector<int> withSpdifOnly = kTabOrder;
  withSpdifOnly.push_back(IDC_SET_SPDIF_ONLY);
  EXPECT_EQ(withSpdifOnly, tabAfter);
  EXPECT_EQ(kShownAfter, changed);
  EXPECT_EQ(S_OK, dirtyChanged);
  EXPECT_EQ(S_OK, applyResult);
  EXPECT_EQ(S_FALSE, dirtyApplied);
  EXPECT_EQ(kShownAfter, applied);
  EXPECT_EQ(SETTINGS_NOTE_TAKES_EFFECT, note);
  EXPECT_EQ(kStoredAfter, StoredSettings());
  if (std::getenv("BRELLAN_PAGE_SHOTS")) {
    EXPECT_TRUE(shot) << "no screenshot was taken";
  }
}

// The page in a window of the test's own: what it tells its site, an edit
// undone, an edit that survives a change of tab, and Cancel.
TEST_F(WinePropertyPage, TheSettingsPageTellsItsSiteAndKeepsItsEdits) {
  PutSettings(kStoredBefore);
  HostedPage hosted;
  ASSERT_TRUE(hosted.Open(CLSID_AudioDecoderSettingsPage, filter.Get()));
  IPropertyPage* page = hosted.page.Get();
  const std::vector<DWORD>& statuses = hosted.site.statuses;
  PROPPAGEINFO info = {};
  ASSERT_EQ(S_OK, page->GetPageInfo(&info));
  EXPECT_EQ(L"Settings", std::wstring(info.pszTitle));
  CoTaskMemFree(info.pszTitle);
  PageControls c;
  c.dialog = hosted.dialog;
  EXPECT_EQ(kShownBefore, c.Shown());
  EXPECT_EQ(SETTINGS_NOTE_TAKES_EFFECT, c.Text(IDC_SET_NOTE));

  // An edit and its undoing: dirty, then clean again, and the site hears
  // each change of state once.
  c.Click(IDC_SET_SPDIF);
  EXPECT_TRUE(c.Enabled(IDC_SET_SPDIF_ONLY));
  EXPECT_EQ(S_OK, page->IsPageDirty());
  c.Click(IDC_SET_SPDIF);
  EXPECT_FALSE(c.Enabled(IDC_SET_SPDIF_ONLY));
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  EXPECT_EQ((std::vector<DWORD>{PROPPAGESTATUS_DIRTY, PROPPAGESTATUS_CLEAN}), statuses);

  // Another tab and back: the edit stays, and so does the site's view.
  c.Pick(IDC_SET_RANGE, 3);
  EXPECT_EQ(S_OK, page->Deactivate());
  ASSERT_TRUE(hosted.Activate());
  c.dialog = hosted.dialog;
  EXPECT_EQ("3", c.Shown()["CompressionMode"]);
  EXPECT_EQ(S_OK, page->IsPageDirty());
  c.Pick(IDC_SET_RANGE, 1);
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  EXPECT_EQ((std::vector<DWORD>{PROPPAGESTATUS_DIRTY, PROPPAGESTATUS_CLEAN, PROPPAGESTATUS_DIRTY,
                                PROPPAGESTATUS_CLEAN}),
            statuses);

  // A scale moved, then Cancel: the frame deactivates and releases the
  // page without Apply, and nothing is written.
  c.Slide(IDC_SET_BOOST, 64);
  EXPECT_EQ("64 25%", c.Shown()["LDR"]);
  EXPECT_EQ(S_OK, page->IsPageDirty());
  hosted.Close();
  std::map<std::string, std::string> storedBefore;
  for (const auto& v : kStoredBefore) storedBefore[v.first] = std::to_string(v.second);
  EXPECT_EQ(storedBefore, StoredSettings());
  EXPECT_EQ(1u, hosted.site.refs);
}

}  // namespace
