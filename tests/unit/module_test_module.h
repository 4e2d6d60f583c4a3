#pragma once
// The module under test, reached through its exports: on win32 the DLL
// brellan_audio.ax itself (loaded from the build tree), natively the module
// linked into the test and presented by LoadBrellanAudioModule().

#include <gtest/gtest.h>

#include "baseclasses/platform.h"
#include "baseclasses/property_page.h"
#include "tests/support/filters/com_ref.h"
#include "tests/support/registry_sandbox.h"

#ifdef _WIN32
#include <string>
#else
#include "module/exports.h"
#include "module/native_module.h"
#endif

namespace module_test {

struct Exports {
  HMODULE module = nullptr;
  HRESULT(STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT(STDAPICALLTYPE* canUnloadNow)() = nullptr;
};

inline const Exports& Module() {
  static const Exports exports = [] {
    Exports e;
#ifdef _WIN32
    const std::string path = BRELLAN_MODULE_PATH;
    e.module = LoadLibraryA(path.c_str());
    if (e.module) {
      e.getClassObject = reinterpret_cast<decltype(e.getClassObject)>(
          reinterpret_cast<void*>(GetProcAddress(e.module, "DllGetClassObject")));
      e.canUnloadNow = reinterpret_cast<decltype(e.canUnloadNow)>(
          reinterpret_cast<void*>(GetProcAddress(e.module, "DllCanUnloadNow")));
    }
#else
    e.module = LoadBrellanAudioModule();
    e.getClassObject = DllGetClassObject;
    e.canUnloadNow = DllCanUnloadNow;
#endif
    return e;
  }();
  return exports;
}

// The class object of `clsid` (empty on failure, with the test failed).
inline ComRef<IClassFactory> Factory(REFCLSID clsid) {
  ComRef<IClassFactory> factory;
  const Exports& e = Module();
  EXPECT_TRUE(e.getClassObject) << "the module or its DllGetClassObject export is missing";
  if (e.getClassObject) {
    EXPECT_EQ(S_OK, e.getClassObject(clsid, IID_IClassFactory, factory.OutVoid()));
  }
  return factory;
}

// The page's dialog while it is active.
inline HWND PageDialog(HWND frame, IPropertyPage* page) {
#ifdef _WIN32
  (void)page;
  return GetWindow(frame, GW_CHILD);
#else
  // The linked page: its protected window handle, reached as a derived class may.
  struct Probe : CBasePropertyPage {
    static HWND Of(CBasePropertyPage* p) {
      HWND CBasePropertyPage::*member = &Probe::m_hwnd;
      return p->*member;
    }
  };
  (void)frame;
  return Probe::Of(static_cast<CBasePropertyPage*>(page));
#endif
}

// A test with its own registry sandbox and COM on its thread (the page's
// tests want a single-threaded apartment, as a property frame runs in).
class ModuleTest : public RegistrySandboxTest {
 protected:
  ModuleTest(const char* tag, DWORD model) : RegistrySandboxTest(tag), apartment(model) {}
  void SetUp() override {
    RegistrySandboxTest::SetUp();
    comInit = CoInitializeEx(nullptr, apartment);
  }
  void TearDown() override {
    if (SUCCEEDED(comInit)) CoUninitialize();
    RegistrySandboxTest::TearDown();
  }

 private:
  DWORD apartment;
  HRESULT comInit = E_FAIL;
};

}  // namespace module_test
