// The module's class objects, through its exports (on win32 the DLL's):
// both classes, their interfaces, aggregation, refusals and the unload test.
#include <gtest/gtest.h>

#include <string>

#include "filter/audio_decoder_control.h"
#include "filter/audio_decoder_filter.h"
#include "platform/aligned_alloc.h"
#include "tests/unit/module_test_module.h"

namespace {

using module_test::Factory;
using module_test::Module;

class ModuleClassFactory : public module_test::ModuleTest {
 protected:
  ModuleClassFactory() : ModuleTest("module_class_factory", COINIT_MULTITHREADED) {}
};

struct InterfaceCase {
  const char* what;
  const CLSID* clsid;
  const IID* iid;
  HRESULT expected;
};

TEST_F(ModuleClassFactory, EveryClassAnswersItsInterfaces) {
  const InterfaceCase cases[] = {
      {"filter as IBaseFilter", &CLSID_HalvoAudioDecoder, &IID_IBaseFilter, S_OK},
      {"filter as ISpecifyPropertyPages", &CLSID_HalvoAudioDecoder, &IID_ISpecifyPropertyPages, S_OK},
      {"filter as IAudioDecoderControl", &CLSID_HalvoAudioDecoder, &IID_IAudioDecoderControl, S_OK},
      {"filter as IPropertyPage", &CLSID_HalvoAudioDecoder, &IID_IPropertyPage, E_NOINTERFACE},
      {"page as IPropertyPage", &CLSID_AudioDecoderPropertyPage, &IID_IPropertyPage, S_OK},
      {"page as IBaseFilter", &CLSID_AudioDecoderPropertyPage, &IID_IBaseFilter, E_NOINTERFACE},
      {"settings page as IPropertyPage", &CLSID_AudioDecoderSettingsPage, &IID_IPropertyPage, S_OK},
      {"settings page as IBaseFilter", &CLSID_AudioDecoderSettingsPage, &IID_IBaseFilter, E_NOINTERFACE},
  };
  for (const InterfaceCase& c : cases) {
    ComRef<IClassFactory> factory = Factory(*c.clsid);
    ASSERT_TRUE(factory) << c.what;
    ComRef<IUnknown> object;
    EXPECT_EQ(c.expected, factory->CreateInstance(nullptr, *c.iid, object.OutVoid())) << c.what;
    EXPECT_EQ(c.expected == S_OK, bool(object)) << c.what;
  }
}

TEST_F(ModuleClassFactory, TheFilterNamesThePagesTheModuleServes) {
  ComRef<ISpecifyPropertyPages> pages;
  ASSERT_EQ(S_OK, Factory(CLSID_HalvoAudioDecoder)->CreateInstance(nullptr, IID_ISpecifyPropertyPages,
                                                                    pages.OutVoid()));
  CAUUID ids = {};
  ASSERT_EQ(S_OK, pages->GetPages(&ids));
  ASSERT_EQ(2u, ids.cElems);
  EXPECT_TRUE(IsEqualCLSID(CLSID_AudioDecoderPropertyPage, ids.pElems[0]));
  EXPECT_TRUE(IsEqualCLSID(CLSID_AudioDecoderSettingsPage, ids.pElems[1]));
  CoTaskMemFree(ids.pElems);

  ComRef<IBaseFilter> filter;
  ASSERT_EQ(S_OK, pages->QueryInterface(IID_IBaseFilter, filter.OutVoid()));
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
  EXPECT_TRUE(IsEqualCLSID(CLSID_HalvoAudioDecoder, clsid));
  FILTER_INFO info = {};
  ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
  EXPECT_EQ(nullptr, info.pGraph);
}

// An outer object that counts its references, for aggregation.
class Outer : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
};

TEST_F(ModuleClassFactory, RefusalsAndAggregation) {
  const module_test::Exports& e = Module();
  ComRef<IUnknown> unknown;
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, e.getClassObject(IID_IBaseFilter, IID_IClassFactory, unknown.OutVoid()));
  EXPECT_EQ(E_INVALIDARG, e.getClassObject(CLSID_HalvoAudioDecoder, IID_IBaseFilter, unknown.OutVoid()));
  EXPECT_FALSE(unknown);

  ComRef<IClassFactory> factory = Factory(CLSID_HalvoAudioDecoder);
  ASSERT_TRUE(factory);
  Outer outer;
  EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(&outer, IID_IBaseFilter, unknown.OutVoid()));
  ASSERT_EQ(S_OK, factory->CreateInstance(&outer, IID_IUnknown, unknown.OutVoid()));
  EXPECT_EQ(1u, outer.refs);
  // The inner object's interfaces count their references on the outer one.
  ComRef<IBaseFilter> filter;
  ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IBaseFilter, filter.OutVoid()));
  EXPECT_EQ(2u, outer.refs);
  filter.Reset();
  EXPECT_EQ(1u, outer.refs);
}

#ifndef _WIN32
// Natively the module is linked in, so its allocations can be made to fail
// one by one: the filter object or one of its parts (ten allocations) gives
// E_OUTOFMEMORY and no object, and nothing of the half-made filter stays
// alive. On win32 the DLL has allocations of its own, out of reach.
TEST_F(ModuleClassFactory, FilterCreationWithoutMemoryGivesNoObject) {
  ComRef<IClassFactory> factory = Factory(CLSID_HalvoAudioDecoder);
  ASSERT_TRUE(factory);
  int outOfMemory = 0;
  for (long n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    ComRef<IBaseFilter> filter;
    AlignedFailAllocationForTest(n);
    const HRESULT hr = factory->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid());
    const bool failed = AlignedFailAllocationForTest(-1);
    if (hr == E_OUTOFMEMORY) {
      ++outOfMemory;
      EXPECT_FALSE(filter);
    } else {
      EXPECT_EQ(S_OK, hr);
      EXPECT_TRUE(filter);
    }
    if (!failed) break;
  }
  EXPECT_EQ(10, outOfMemory);
  factory.Reset();
  EXPECT_EQ(S_OK, Module().canUnloadNow());
}
#endif

TEST_F(ModuleClassFactory, UnloadsOnlyWithNoObjectAndNoLock) {
  const auto canUnloadNow = Module().canUnloadNow;
  ASSERT_TRUE(canUnloadNow);
  EXPECT_EQ(S_OK, canUnloadNow());
  {
    ComRef<IClassFactory> factory = Factory(CLSID_AudioDecoderPropertyPage);
    ASSERT_TRUE(factory);
    EXPECT_EQ(S_FALSE, canUnloadNow());  // the class object itself
    ComRef<IUnknown> page;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, page.OutVoid()));
    ASSERT_EQ(S_OK, factory->LockServer(TRUE));
    factory.Reset();
    page.Reset();
    EXPECT_EQ(S_FALSE, canUnloadNow());  // the lock
    ASSERT_EQ(S_OK, Factory(CLSID_AudioDecoderPropertyPage)->LockServer(FALSE));
  }
  EXPECT_EQ(S_OK, canUnloadNow());
  {
    ComRef<IBaseFilter> filter;
    ASSERT_EQ(S_OK, Factory(CLSID_HalvoAudioDecoder)->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid()));
    EXPECT_EQ(S_FALSE, canUnloadNow());
  }
  EXPECT_EQ(S_OK, canUnloadNow());
}

#ifndef _WIN32
// Natively the COM runtime serves the module's classes from the linked module.
TEST_F(ModuleClassFactory, CoCreateInstanceFindsTheLinkedModule) {
  Module();
  ComRef<IBaseFilter> filter;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_HalvoAudioDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   filter.OutVoid()));
  ComRef<IPropertyPage> page;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_AudioDecoderPropertyPage, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IPropertyPage, page.OutVoid()));
  ComRef<IPropertyPage> settings;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_AudioDecoderSettingsPage, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IPropertyPage, settings.OutVoid()));
}
#endif

}  // namespace
