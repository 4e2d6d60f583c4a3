// COM object root: reference counting, aggregation and interface lookup.
//
// Every COM object of the base classes derives from CUnknown. It implements
// the non-delegating IUnknown (the object's own identity and count); the
// interfaces a derived class adds delegate their IUnknown methods to the
// owner with DECLARE_IUNKNOWN: the outer object when aggregated, else the
// object's own non-delegating unknown.
#pragma once

#include "baseclasses/platform.h"

// The IUnknown of an object that may be aggregated: its own identity and
// reference count, never forwarded to an outer object.
struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Count of live COM objects of the module (CUnknown objects, enumerators,
// class objects), for DllCanUnloadNow.
LONG BaseObjectCount();
void BaseObjectCreated();
void BaseObjectDestroyed();

class CUnknown : public INonDelegatingUnknown {
 public:
  // name: a debugging name, not copied. outer: the controlling unknown when
  // the object is aggregated, else null.
  CUnknown(const char* objectName, IUnknown* outer, HRESULT* phr = nullptr);
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  // IUnknown and this object's own identity; any other identifier is
  // E_NOINTERFACE with *ppv null.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  // Deletes the object when the count reaches 0.
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;
  virtual ~CUnknown();

  // Where the delegating IUnknown methods go.
  IUnknown* GetOwner() const { return owner; }
  // The object's own IUnknown (its non-delegating unknown as a COM pointer):
  // what an aggregating outer object holds, and the identity answered for
  // IID_IUnknown.
  IUnknown* GetInner() { return &inner; }
  const char* ObjectName() const { return name; }

 protected:
  volatile LONG m_cRef;

 private:
  // A real IUnknown whose methods are the owner's non-delegating ones.
  class Inner : public IUnknown {
   public:
    explicit Inner(CUnknown* object) : self(object) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      return self->NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return self->NonDelegatingAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return self->NonDelegatingRelease(); }

   private:
    CUnknown* self;
  };

  const char* name;
  Inner inner;
  IUnknown* owner;
};

// Hands out an interface: AddRef on it, then *ppv = unk. E_POINTER when
// ppv is null.
HRESULT GetInterface(IUnknown* unk, void** ppv);

// The delegating IUnknown methods of a class that derives from CUnknown
// and one or more COM interfaces.
#define DECLARE_IUNKNOWN                                                   \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {          \
    return GetOwner()->QueryInterface(riid, ppv);                          \
  }                                                                        \
  STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }  \
  STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }

// IUnknown for a standalone object (never aggregated) that answers one
// interface besides IUnknown: its own count, deleted at the last Release,
// counted as a live object of the module.
template <class Interface>
class CStandaloneUnknown : public Interface {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, iid) || IsEqualIID(riid, IID_IUnknown))
      return GetInterface(static_cast<Interface*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&ref)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG count = InterlockedDecrement(&ref);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }

 protected:
  explicit CStandaloneUnknown(REFIID interfaceId) : ref(0), iid(interfaceId) { BaseObjectCreated(); }
  virtual ~CStandaloneUnknown() { BaseObjectDestroyed(); }

 private:
  volatile LONG ref;
  const IID& iid;  // one of the platform's IID constants
};
