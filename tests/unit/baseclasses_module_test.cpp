// The module plumbing of the base classes: class objects over the
// template table, the unload test, registration of the servers and of the
// filter data with the platform's filter mapper, and the property page.
#include <gtest/gtest.h>

#include <string>

#include "baseclasses/class_factory.h"
#include "baseclasses/property_page.h"
#include "baseclasses/wide_string.h"
#include "tests/support/filters/com_init.h"
#include "tests/support/filters/com_ref.h"
#include "tests/support/filters/test_peer.h"

#ifndef _WIN32
#include <brellan_com.h>
#endif

namespace {

// {6B1F0A54-3C7E-4F38-9E1D-2A57C0B0E120}..23
const CLSID kFilterClsid = {0x6b1f0a54, 0x3c7e, 0x4f38, {0x9e, 0x1d, 0x2a, 0x57, 0xc0, 0xb0, 0xe1, 0x20}};
const CLSID kPageClsid = {0x6b1f0a54, 0x3c7e, 0x4f38, {0x9e, 0x1d, 0x2a, 0x57, 0xc0, 0xb0, 0xe1, 0x21}};
const CLSID kFailingClsid = {0x6b1f0a54, 0x3c7e, 0x4f38, {0x9e, 0x1d, 0x2a, 0x57, 0xc0, 0xb0, 0xe1, 0x22}};
const CLSID kNullClsid = {0x6b1f0a54, 0x3c7e, 0x4f38, {0x9e, 0x1d, 0x2a, 0x57, 0xc0, 0xb0, 0xe1, 0x23}};

constexpr int kDialogId = 301;
constexpr int kTitleId = 7;

const AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_AC3},
                                           {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
WCHAR kInputName[] = L"Input";
WCHAR kOutputName[] = L"Output";
const AMOVIESETUP_PIN kPins[] = {
    {kInputName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 2, kPinTypes},
    {kOutputName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 1, kPinTypes + 1},
};
const AMOVIESETUP_FILTER kFilterSetup = {&kFilterClsid, L"Brellan base-class test filter",
                                         MERIT_DO_NOT_USE, 2, kPins};

class TestPage : public CBasePropertyPage {
 public:
  explicit TestPage(IUnknown* outer) : CBasePropertyPage("test page", outer, kDialogId, kTitleId) {}
  HRESULT OnConnect(IUnknown* object) override {
    log += "connect;";
    connected = object;
    return S_OK;
  }
  HRESULT OnDisconnect() override {
    log += "disconnect;";
    return S_OK;
  }
  HRESULT OnActivate() override {
    log += "activate;";
    return S_OK;
  }
  HRESULT OnDeactivate() override {
    log += "deactivate;";
    return S_OK;
  }
  HRESULT OnApplyChanges() override {
    log += "apply;";
    return S_OK;
  }
  INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_INITDIALOG) log += "init;";
    if (message == WM_COMMAND) {
      m_bDirty = true;
      return TRUE;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
  }
  HWND Dialog() const { return m_hwnd; }
  std::string log;
  IUnknown* connected = nullptr;
};

TestPage* lastPage = nullptr;

CUnknown* CreateFilter(IUnknown* outer, HRESULT* phr) { return TestFilter::New(true, false, outer, phr); }
CUnknown* CreatePage(IUnknown* outer, HRESULT*) { return lastPage = new TestPage(outer); }
CUnknown* CreateFailing(IUnknown* outer, HRESULT* phr) {
  *phr = E_FAIL;  // the constructor's failure
  return new TestPage(outer);
}
CUnknown* CreateNothing(IUnknown*, HRESULT*) { return nullptr; }

int initCalls = 0;
void CountInit(BOOL, const CLSID*) { ++initCalls; }

}  // namespace

CFactoryTemplate g_Templates[] = {
    {L"Brellan base-class test filter", &kFilterClsid, CreateFilter, CountInit, &kFilterSetup},
    {L"Brellan base-class test page", &kPageClsid, CreatePage, nullptr, nullptr},
    {L"failing", &kFailingClsid, CreateFailing, nullptr, nullptr},
    {L"out of memory", &kNullClsid, CreateNothing, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

namespace {

#ifndef _WIN32
// Natively the test's resources (the .rc beside it on win32) are
// registered with compat, as a resource compiler and loader present them.
const BrellanDialogItem kItems[] = {{1001, L"page", nullptr, 0}};
const BrellanDialogTemplate kDialogs[] = {{kDialogId, WS_CHILD | DS_SETFONT, 120, 60, kItems, 1}};
const BrellanStringResource kStrings[] = {{kTitleId, L"Test Page"}};
const BrellanModuleInfo kModule = {L"baseclasses_module_test.ax", nullptr, kStrings, 1, kDialogs, 1};
#endif

class BaseClassesModule : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    g_hInst = BrellanRegisterModule(&kModule);
#endif
  }
  ComInit com;
};

ComRef<IClassFactory> Factory(REFCLSID clsid) {
  ComRef<IClassFactory> factory;
  EXPECT_EQ(S_OK, BaseDllGetClassObject(clsid, IID_IClassFactory, factory.OutVoid()));
  return factory;
}

TEST_F(BaseClassesModule, ClassObjectsAndTheUnloadTest) {
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, BaseDllGetClassObject(CLSID_NULL, IID_IClassFactory, &p));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(E_INVALIDARG, BaseDllGetClassObject(kFilterClsid, IID_IBaseFilter, &p));
  EXPECT_EQ(E_POINTER, BaseDllGetClassObject(kFilterClsid, IID_IClassFactory, nullptr));
  EXPECT_EQ(S_OK, BaseDllCanUnloadNow());

  ComRef<IClassFactory> factory = Factory(kFilterClsid);
  EXPECT_EQ(S_FALSE, BaseDllCanUnloadNow());  // the class object lives
  ComRef<IBaseFilter> filter;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid()));
  CLSID clsid;
  ASSERT_EQ(S_OK, filter->GetClassID(&clsid));
  EXPECT_TRUE(IsEqualCLSID(kTestPeerClsid, clsid));  // the object's own class
  factory.Reset();
  EXPECT_EQ(S_FALSE, BaseDllCanUnloadNow());  // the filter lives
  filter.Reset();
  EXPECT_EQ(S_OK, BaseDllCanUnloadNow());

  factory = Factory(kPageClsid);
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  factory.Reset();
  EXPECT_EQ(S_FALSE, BaseDllCanUnloadNow());  // locked
  factory = Factory(kPageClsid);
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  factory.Reset();
  EXPECT_EQ(S_OK, BaseDllCanUnloadNow());
}

TEST_F(BaseClassesModule, CreateInstanceFailures) {
  struct Case {
    const char* name;
    const CLSID* clsid;
    bool outer;
    const IID* iid;
    HRESULT expected;
  } cases[] = {
      {"aggregation asks for an interface", &kFilterClsid, true, &IID_IBaseFilter, E_NOINTERFACE},
      {"an interface the object lacks", &kFilterClsid, false, &IID_IPin, E_NOINTERFACE},
      {"the constructor fails", &kFailingClsid, false, &IID_IUnknown, E_FAIL},
      {"no memory for the object", &kNullClsid, false, &IID_IUnknown, E_OUTOFMEMORY},
  };
  int outerDummy = 0;  // never called: creation fails before it is used
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComRef<IClassFactory> factory = Factory(*c.clsid);
    ASSERT_TRUE(factory);
    const LONG before = BaseObjectCount();
    void* p = reinterpret_cast<void*>(1);
    IUnknown* outer = c.outer ? reinterpret_cast<IUnknown*>(&outerDummy) : nullptr;
    EXPECT_EQ(c.expected, factory->CreateInstance(outer, *c.iid, &p));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(before, BaseObjectCount());  // nothing left alive
  }
}

TEST_F(BaseClassesModule, DllMainRunsTheInitRoutines) {
  initCalls = 0;
  EXPECT_TRUE(BaseDllMain(GetModuleHandleW(nullptr), DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(1, initCalls);
  EXPECT_TRUE(BaseDllMain(GetModuleHandleW(nullptr), DLL_THREAD_ATTACH, nullptr));
  EXPECT_EQ(1, initCalls);
  EXPECT_TRUE(BaseDllMain(GetModuleHandleW(nullptr), DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(2, initCalls);
}

// ---- Registration ----

std::string ReadString(HKEY root, const std::string& key, const char* value) {
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
  char buf[512];
  DWORD size = sizeof buf, type = 0;
  LONG err = RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(k);
  if (err != ERROR_SUCCESS || type != REG_SZ) return "<no value>";
  return std::string(buf, strnlen(buf, size));
}

std::string ClassKey(REFCLSID clsid) {
  WCHAR wide[40];
  StringFromGUID2(clsid, wide, 40);
  std::string key = "Software\\Classes\\CLSID\\";
  for (int i = 0; wide[i]; ++i) key += static_cast<char>(wide[i]);
  return key;
}

bool HaveFilterMapper() {
  ComRef<IFilterMapper2> mapper;
  return SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IFilterMapper2, mapper.OutVoid()));
}

// Whether the filter mapper holds our test filter: its key in the legacy
// filter category, where the platform's mapper keeps it, and on win32 also
// among the filters that IFilterMapper2 finds for an AC-3 input pin.
bool MapperListsTheFilter() {
  std::string category = ClassKey(CLSID_LegacyAmFilterCategory);
  std::string instance = ClassKey(kFilterClsid).substr(std::string("Software\\Classes\\CLSID\\").size());
  if (ReadString(HKEY_LOCAL_MACHINE, category + "\\Instance\\" + instance, "FriendlyName") !=
      "Brellan base-class test filter")
    return false;
#ifdef _WIN32
  ComRef<IFilterMapper2> mapper;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFilterMapper2, mapper.OutVoid())))
    return false;
  GUID types[2] = {MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3};
  ComRef<IEnumMoniker> found;
  if (FAILED(mapper->EnumMatchingFilters(found.Out(), 0, FALSE, 0, TRUE, 1, types, nullptr, nullptr,
                                         FALSE, FALSE, 0, nullptr, nullptr, nullptr)) ||
      !found)
    return false;
  IMoniker* moniker = nullptr;
  bool listed = false;
  while (!listed && found->Next(1, &moniker, nullptr) == S_OK) {
    ComRef<IPropertyBag> bag;
    if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.OutVoid()))) {
      VARIANT v;
      VariantInit(&v);
      if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR)
        listed = WideEqual(v.bstrVal, L"Brellan base-class test filter");
      VariantClear(&v);
    }
    moniker->Release();
  }
  return listed;
#else
  return true;
#endif
}

TEST_F(BaseClassesModule, RegisterAndUnregisterServersAndFilter) {
  // compat has no filter mapper: natively the servers are registered and the
  // mapper's error is returned.
  const bool mapper = HaveFilterMapper();
  HRESULT hr = AMovieDllRegisterServer2(TRUE);
  if (mapper) {
    ASSERT_EQ(S_OK, hr);
  } else {
    EXPECT_TRUE(FAILED(hr));
  }
  const std::string filterKey = ClassKey(kFilterClsid);
  EXPECT_EQ("Brellan base-class test filter", ReadString(HKEY_LOCAL_MACHINE, filterKey, nullptr));
  WCHAR widePath[MAX_PATH];
  char path[MAX_PATH];
  GetModuleFileNameW(BaseModuleInstance(), widePath, MAX_PATH);
  WideCharToMultiByte(CP_ACP, 0, widePath, -1, path, MAX_PATH, nullptr, nullptr);
  EXPECT_EQ(path, ReadString(HKEY_LOCAL_MACHINE, filterKey + "\\InprocServer32", nullptr));
  EXPECT_EQ("Both", ReadString(HKEY_LOCAL_MACHINE, filterKey + "\\InprocServer32", "ThreadingModel"));
  EXPECT_EQ("Brellan base-class test page", ReadString(HKEY_LOCAL_MACHINE, ClassKey(kPageClsid), nullptr));
  if (mapper) {
    EXPECT_TRUE(MapperListsTheFilter());
  }

  hr = AMovieDllRegisterServer2(FALSE);
  if (mapper) {
    ASSERT_EQ(S_OK, hr);
  } else {
    EXPECT_TRUE(FAILED(hr));
  }
  EXPECT_EQ("<no key>", ReadString(HKEY_LOCAL_MACHINE, filterKey, nullptr));
  EXPECT_EQ("<no key>", ReadString(HKEY_LOCAL_MACHINE, ClassKey(kPageClsid), nullptr));
  if (!mapper) return;
  EXPECT_FALSE(MapperListsTheFilter());
  // Removing again finds nothing to remove, and succeeds.
  EXPECT_EQ(S_OK, AMovieDllRegisterServer2(FALSE));
}

// ---- Property page ----

class Site : public IPropertyPageSite {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IPropertyPageSite))
      return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP OnStatusChange(DWORD) override { return S_OK; }
  STDMETHODIMP GetLocaleID(LCID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }
  ULONG refs = 1;
};

TEST_F(BaseClassesModule, PropertyPageLifeCycle) {
  ComRef<IPropertyPage> page;
  ASSERT_EQ(S_OK, Factory(kPageClsid)->CreateInstance(nullptr, IID_IPropertyPage, page.OutVoid()));
  TestPage* impl = lastPage;

  PROPPAGEINFO info = {};
  ASSERT_EQ(S_OK, page->GetPageInfo(&info));
  EXPECT_TRUE(WideEqual(info.pszTitle, L"Test Page"));
  EXPECT_GT(info.size.cx, 0);
  EXPECT_GT(info.size.cy, 0);
  EXPECT_EQ(nullptr, info.pszHelpFile);
  CoTaskMemFree(info.pszTitle);

  Site site;
  EXPECT_EQ(E_UNEXPECTED, page->SetPageSite(nullptr));
  ASSERT_EQ(S_OK, page->SetPageSite(&site));
  EXPECT_EQ(2u, site.refs);
  EXPECT_EQ(E_UNEXPECTED, page->SetPageSite(&site));

  HWND frame = CreateWindowExW(0, L"STATIC", L"frame", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(nullptr, frame);
  RECT rect = {0, 0, 200, 100};
  EXPECT_EQ(E_UNEXPECTED, page->Show(SW_SHOW));
  EXPECT_EQ(E_UNEXPECTED, page->Deactivate());
  ASSERT_EQ(S_OK, page->Activate(frame, &rect, FALSE));
  EXPECT_NE(nullptr, impl->Dialog());
  EXPECT_EQ("init;activate;", impl->log);
  EXPECT_EQ(E_UNEXPECTED, page->Activate(frame, &rect, FALSE));
  EXPECT_EQ(E_INVALIDARG, page->Show(12345));
  EXPECT_EQ(S_OK, page->Show(SW_HIDE));
  EXPECT_EQ(S_OK, page->Move(&rect));

  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  SendMessageW(impl->Dialog(), WM_COMMAND, 0, 0);
  EXPECT_EQ(S_OK, page->IsPageDirty());
  EXPECT_EQ(E_UNEXPECTED, page->Apply());  // no object yet
  IUnknown* objects[2] = {page.Get(), page.Get()};
  EXPECT_EQ(E_UNEXPECTED, page->SetObjects(2, objects));
  EXPECT_EQ(E_POINTER, page->SetObjects(1, nullptr));
  ASSERT_EQ(S_OK, page->SetObjects(1, objects));
  EXPECT_EQ(page.Get(), impl->connected);
  EXPECT_EQ(S_OK, page->Apply());
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  EXPECT_EQ(S_OK, page->Apply());  // clean: nothing to apply
  EXPECT_EQ(E_NOTIMPL, page->Help(nullptr));
  EXPECT_EQ(E_NOTIMPL, page->TranslateAccelerator(nullptr));

  EXPECT_EQ(S_OK, page->Deactivate());
  EXPECT_EQ(nullptr, impl->Dialog());
  EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
  EXPECT_EQ("init;activate;connect;apply;deactivate;disconnect;", impl->log);
  EXPECT_EQ(S_OK, page->SetPageSite(nullptr));
  EXPECT_EQ(1u, site.refs);
  DestroyWindow(frame);
}

}  // namespace
