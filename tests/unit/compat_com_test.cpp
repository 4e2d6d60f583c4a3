// compat's COM runtime: apartments, the class table behind CoGetClassObject
// and CoCreateInstance, task memory and GUID strings.
#include <gtest/gtest.h>

#include <windows.h>

#include <brellan_com.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

// {6C1A2F30-5B8E-4D0A-9F11-3A5E7C2B9D01}, {6C1A2F30-5B8E-4D0A-9F11-3A5E7C2B9D02}
const CLSID kTestClass = {0x6c1a2f30, 0x5b8e, 0x4d0a, {0x9f, 0x11, 0x3a, 0x5e, 0x7c, 0x2b, 0x9d, 0x01}};
const CLSID kModuleClass = {0x6c1a2f30, 0x5b8e, 0x4d0a, {0x9f, 0x11, 0x3a, 0x5e, 0x7c, 0x2b, 0x9d, 0x02}};
// No factory or module in these tests answers this class, so looking it up must fail.
const CLSID kUnknownClass = {0x6c1a2f30, 0x5b8e, 0x4d0a, {0x9f, 0x11, 0x3a, 0x5e, 0x7c, 0x2b, 0x9d, 0xff}};

// A class object whose instances are the object itself (enough to see what
// CoCreateInstance passes through), counting references and creations.
class CountingFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *object = this;
      // The object returns itself, so a created instance and the class object share one count, and
      // each successful query needs one Release.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Reaching zero deletes nothing, since the factories here are local or global variables.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    ++creations;
    // The pointer is stored without a reference and is only ever compared, so a test may pass one
    // that is not a real outer object.
    lastOuter = outer;
    if (failWith != S_OK) {
      *object = reinterpret_cast<void*>(0x1);  // garbage the runtime must clear
      return failWith;
    }
    return QueryInterface(riid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  // The first reference stands for the test itself; a count of 1 at the end of a test means the
  // runtime kept nothing.
  ULONG refs = 1;
  int creations = 0;
  IUnknown* lastOuter = nullptr;
  HRESULT failWith = S_OK;
};

// This factory outlives the single test, so a leaked reference would carry over into later ones.
CountingFactory gModuleFactory;

HRESULT STDAPICALLTYPE ModuleGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
  // This code says that the module lacks the class; the runtime turns it into REGDB_E_CLASSNOTREG
  // for its caller.
  if (clsid != kModuleClass) return CLASS_E_CLASSNOTAVAILABLE;
  return gModuleFactory.QueryInterface(riid, object);
}

class ComTest : public ::testing::Test {
 protected:
  // SUCCEEDED also accepts S_FALSE, in case the thread is already initialised. TearDown balances
  // this call, so a test must undo only what it adds.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(ComTest, ApartmentInitialisationsCount) {
  // SetUp made this thread single-threaded.
  EXPECT_EQ(S_FALSE, CoInitialize(nullptr));
  EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  // This balances the S_FALSE call, which counts although the thread was already initialised. The
  // call refused with RPC_E_CHANGED_MODE does not count and must not be balanced.
  CoUninitialize();

  // A new thread starts without an apartment, so the first call gives S_OK and the whole count can
  // be followed from zero.
  std::thread([] {
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(S_OK, CoInitialize(nullptr));  // fully uninitialised: a new model is fine
    CoUninitialize();
  }).join();
}

TEST_F(ComTest, UninitialisedThreadCreatesOnlyBesideTheMultithreadedApartment) {
  CountingFactory factory;
  ASSERT_EQ(S_OK, BrellanRegisterClassFactory(kTestClass, &factory));
  auto create = [] {
    // If a failing creation left this dummy value in place, the Release below would call through
    // address 1, so the helper also relies on the runtime clearing the pointer.
    IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
    HRESULT hr = CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(&object));
    if (object) object->Release();
    return hr;
  };
  HRESULT alone = S_OK;
  // Only the test's own single-threaded apartment exists at this point, and it does not help
  // another thread.
  std::thread([&] { alone = create(); }).join();
  EXPECT_EQ(CO_E_NOTINITIALIZED, alone);

  // Starting from a failure code makes sure that a success seen below was written by the inner
  // thread.
  HRESULT beside = E_FAIL;
  std::thread([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The inner thread never initialises COM itself. The join comes before CoUninitialize so that
    // the multithreaded apartment still exists while the object is created.
    std::thread([&] { beside = create(); }).join();
    CoUninitialize();
  }).join();
  EXPECT_EQ(S_OK, beside);
  BrellanRegisterClassFactory(kTestClass, nullptr);
  // Removing the factory drops the table's reference, leaving only the test's own.
  EXPECT_EQ(1u, factory.refs);
}

TEST_F(ComTest, RegisteredFactoryServesItsClassAndIsReleasedOnRemoval) {
  CountingFactory factory;
  ASSERT_EQ(S_OK, BrellanRegisterClassFactory(kTestClass, &factory));
  EXPECT_EQ(2u, factory.refs);  // the table's reference

  IClassFactory* classObject = nullptr;
  ASSERT_EQ(S_OK, CoGetClassObject(kTestClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void**>(&classObject)));
  EXPECT_EQ(&factory, classObject);
  classObject->Release();

  // The factory's address merely stands in for an outer object; it is passed through and compared,
  // never called as one.
  IUnknown* outer = reinterpret_cast<IUnknown*>(&factory);
  IUnknown* object = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(kTestClass, outer, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object)));
  EXPECT_EQ(1, factory.creations);
  EXPECT_EQ(outer, factory.lastOuter);
  object->Release();
  EXPECT_EQ(2u, factory.refs);  // CoCreateInstance released its class object

  // A replacement releases the old factory; removal releases the new one.
  CountingFactory other;
  ASSERT_EQ(S_OK, BrellanRegisterClassFactory(kTestClass, &other));
  EXPECT_EQ(1u, factory.refs);
  EXPECT_EQ(2u, other.refs);
  // A null factory removes the entry for the class.
  ASSERT_EQ(S_OK, BrellanRegisterClassFactory(kTestClass, nullptr));
  EXPECT_EQ(1u, other.refs);
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoGetClassObject(kTestClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                                  reinterpret_cast<void**>(&classObject)));
}

TEST_F(ComTest, FailuresAsTheRuntimeGivesThem) {
  CountingFactory factory;
  ASSERT_EQ(S_OK, BrellanRegisterClassFactory(kTestClass, &factory));
  void* object = reinterpret_cast<void*>(0x1);
  // The second row names a class that is registered, so there the requested context alone causes
  // the failure.
  struct Case {
    const char* what;
    const CLSID* clsid;
    DWORD context;
    HRESULT expected;
  } cases[] = {
      {"unknown class", &kUnknownClass, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
      {"no in-process server asked for", &kTestClass, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    // The dummy is restored for every row, or the null left by the row before would hide a missing
    // clear.
    object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(c.expected, CoCreateInstance(*c.clsid, nullptr, c.context, IID_IUnknown, &object)) << c.what;
    EXPECT_EQ(nullptr, object) << c.what;
  }
  EXPECT_EQ(E_POINTER, CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr));
  // The two functions report a missing result pointer differently: E_POINTER from creation and
  // E_INVALIDARG here.
  EXPECT_EQ(E_INVALIDARG, CoGetClassObject(kTestClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, nullptr));
  object = reinterpret_cast<void*>(0x1);
  // The class is found, but the factory does not know IDispatch, so its own error comes back.
  EXPECT_EQ(E_NOINTERFACE, CoGetClassObject(kTestClass, CLSCTX_INPROC_SERVER, nullptr, IID_IDispatch, &object));
  EXPECT_EQ(nullptr, object);

  // The factory's own failure comes back, with the result pointer cleared.
  factory.failWith = CLASS_E_NOAGGREGATION;
  object = nullptr;
  EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object));
  EXPECT_EQ(nullptr, object);
  BrellanRegisterClassFactory(kTestClass, nullptr);
  // A count of 1 shows that the failed calls above released every class object they had obtained.
  EXPECT_EQ(1u, factory.refs);
}

TEST_F(ComTest, RegisteredModulesAnswerTheClassesTheyHave) {
  ASSERT_EQ(S_OK, BrellanRegisterClassModule(ModuleGetClassObject));
  // The second registration succeeds without adding an entry: further down, one removal gives S_OK
  // and the next already gives S_FALSE.
  ASSERT_EQ(S_OK, BrellanRegisterClassModule(ModuleGetClassObject));  // once only
  IUnknown* object = nullptr;
  EXPECT_EQ(S_OK, CoCreateInstance(kModuleClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)));
  ASSERT_NE(nullptr, object);
  object->Release();
  // The module's CLASS_E_CLASSNOTAVAILABLE: the class is not registered.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                  reinterpret_cast<void**>(&object)));
  EXPECT_EQ(S_OK, BrellanUnregisterClassModule(ModuleGetClassObject));
  EXPECT_EQ(S_FALSE, BrellanUnregisterClassModule(ModuleGetClassObject));
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(kModuleClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                  reinterpret_cast<void**>(&object)));
  EXPECT_EQ(1u, gModuleFactory.refs);
}

TEST(CompatTaskMemory, AllocReallocFree) {
  // A request for zero bytes still yields a real block, which has to be freed.
  void* empty = CoTaskMemAlloc(0);
  ASSERT_NE(nullptr, empty);
  CoTaskMemFree(empty);
  CoTaskMemFree(nullptr);

  auto* bytes = static_cast<unsigned char*>(CoTaskMemAlloc(100));
  ASSERT_NE(nullptr, bytes);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(bytes) % 8);
  for (int i = 0; i < 100; ++i) bytes[i] = static_cast<unsigned char>(i);
  bytes = static_cast<unsigned char*>(CoTaskMemRealloc(bytes, 5000));
  ASSERT_NE(nullptr, bytes);
  // Growing from 100 to 5000 bytes may move the block, so the old contents must have been carried
  // over.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(i, bytes[i]);
  // Null is the expected result of resizing to zero, not a failure. The block is gone, so bytes
  // must not be freed again.
  EXPECT_EQ(nullptr, CoTaskMemRealloc(bytes, 0));  // frees

  // With a null block, resizing acts as a plain allocation.
  void* fresh = CoTaskMemRealloc(nullptr, 16);
  EXPECT_NE(nullptr, fresh);
  CoTaskMemFree(fresh);
}

TEST(CompatGuidStrings, StringFromGuid2FormatAndBufferRules) {
  const GUID guid = {0x0123abcd, 0x4567, 0x89ef, {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10}};
  const std::wstring expected = L"{0123ABCD-4567-89EF-FEDC-BA9876543210}";
  WCHAR text[64];
  std::fill(std::begin(text), std::end(text), L'#');
  // The text has 32 digits, 4 dashes and 2 braces, which makes 38 characters; with the terminating
  // null it needs 39, and the returned length includes that null.
  EXPECT_EQ(39, StringFromGUID2(guid, text, 39));
  EXPECT_EQ(expected, text);

  std::fill(std::begin(text), std::end(text), L'#');
  EXPECT_EQ(0, StringFromGUID2(guid, text, 38));  // no room for the null
  // The filler is still there, so a buffer that is too small is left unwritten instead of
  // receiving a cut-off text.
  EXPECT_EQ(L'#', text[0]);

  LPOLESTR allocated = nullptr;
  ASSERT_EQ(S_OK, StringFromCLSID(guid, &allocated));
  EXPECT_EQ(expected, allocated);
  GUID back = GUID_NULL;
  EXPECT_EQ(S_OK, CLSIDFromString(allocated, &back));
  EXPECT_TRUE(back == guid);
  CoTaskMemFree(allocated);

  // Lower-case digits are accepted on input, although the output uses upper case.
  EXPECT_EQ(S_OK, CLSIDFromString(L"{0123abcd-4567-89ef-fedc-ba9876543210}", &back));
  EXPECT_TRUE(back == guid);
  // Among these are a text without braces, one with a digit too few, one with a digit too many,
  // one with a plus sign for a dash, and one with a G among the digits.
  for (LPCOLESTR bad : {L"0123ABCD-4567-89EF-FEDC-BA9876543210", L"{0123ABCD-4567-89EF-FEDC-BA987654321}",
                        L"{0123ABCD-4567-89EF-FEDC-BA98765432100}", L"{0123ABCD+4567-89EF-FEDC-BA9876543210}",
                        L"{0123ABCD-4567-89EF-FEDC-BA987654321G}", L""}) {
    // back starts as a valid GUID, so the check for GUID_NULL proves that a failed parse clears
    // the result.
    back = guid;
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(bad, &back)) << std::wstring(bad).size();
    EXPECT_TRUE(back == GUID_NULL);
  }
}

}  // namespace
