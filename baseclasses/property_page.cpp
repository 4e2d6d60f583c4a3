#include "baseclasses/property_page.h"

#include "baseclasses/class_factory.h"
#include "baseclasses/wide_string.h"

CBasePropertyPage::CBasePropertyPage(const char* objectName, IUnknown* outer, int dialog, int title)
    : CUnknown(objectName, outer),
      m_hwnd(nullptr),
      m_pPageSite(nullptr),
      m_bObjectSet(false),
      m_bDirty(false),
      dialogId(dialog),
      titleId(title) {}

CBasePropertyPage::~CBasePropertyPage() {
  if (m_hwnd) DestroyWindow(m_hwnd);
  if (m_pPageSite) m_pPageSite->Release();
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IPropertyPage)) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBasePropertyPage::OnConnect(IUnknown* /*object*/) { return S_OK; }
HRESULT CBasePropertyPage::OnDisconnect() { return S_OK; }
HRESULT CBasePropertyPage::OnActivate() { return S_OK; }
HRESULT CBasePropertyPage::OnDeactivate() { return S_OK; }
HRESULT CBasePropertyPage::OnApplyChanges() { return S_OK; }

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND /*hwnd*/, UINT /*message*/, WPARAM /*wParam*/,
                                            LPARAM /*lParam*/) {
  return FALSE;
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
  CBasePropertyPage* page;
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    page = reinterpret_cast<CBasePropertyPage*>(lParam);
  } else {
    page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  return page ? page->OnReceiveMessage(hwnd, message, wParam, lParam) : FALSE;
}

// ---- IPropertyPage ----

STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
  if (site) {
    if (m_pPageSite) return E_UNEXPECTED;
    m_pPageSite = site;
    site->AddRef();
  } else {
    if (!m_pPageSite) return E_UNEXPECTED;
    m_pPageSite->Release();
    m_pPageSite = nullptr;
  }
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL /*modal*/) {
  if (!rect) return E_POINTER;
  if (m_hwnd) return E_UNEXPECTED;
  m_hwnd = CreateDialogParamW(BaseModuleInstance(), MAKEINTRESOURCEW(dialogId), parent,
                              DialogProc, reinterpret_cast<LPARAM>(this));
  if (!m_hwnd) return E_OUTOFMEMORY;
  OnActivate();
  Move(rect);
  return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate() {
  if (!m_hwnd) return E_UNEXPECTED;
  OnDeactivate();
  DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  return S_OK;
}

SIZE CBasePropertyPage::DialogSize() {
  SIZE size = {0, 0};
  // A child dialog needs a parent: a hidden window of our own.
  HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                BaseModuleInstance(), nullptr);
  if (!parent) return size;
  HWND dialog = CreateDialogParamW(BaseModuleInstance(), MAKEINTRESOURCEW(dialogId), parent,
                                   DialogProc, 0);
  RECT r;
  if (dialog && GetWindowRect(dialog, &r)) {
    size.cx = r.right - r.left;
    size.cy = r.bottom - r.top;
  }
  DestroyWindow(parent);  // and the dialog with it
  return size;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  WCHAR title[256];
  if (LoadStringW(BaseModuleInstance(), static_cast<UINT>(titleId), title, 256) <= 0) title[0] = 0;
  info->cb = sizeof(PROPPAGEINFO);
  info->pszTitle = TaskWideDuplicate(title);
  if (!info->pszTitle) return E_OUTOFMEMORY;
  info->size = DialogSize();
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  if (count == 1) {
    if (!objects || !objects[0]) return E_POINTER;
    m_bObjectSet = true;
    return OnConnect(objects[0]);
  }
  if (count == 0) {
    m_bObjectSet = false;
    return OnDisconnect();
  }
  return E_UNEXPECTED;
}

STDMETHODIMP CBasePropertyPage::Show(UINT command) {
  if (!m_hwnd) return E_UNEXPECTED;
  if (command != SW_SHOW && command != SW_SHOWNORMAL && command != SW_HIDE) return E_INVALIDARG;
  ShowWindow(m_hwnd, static_cast<int>(command));
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT rect) {
  if (!rect) return E_POINTER;
  if (!m_hwnd) return E_UNEXPECTED;
  MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
             TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::IsPageDirty() { return m_bDirty ? S_OK : S_FALSE; }

STDMETHODIMP CBasePropertyPage::Apply() {
  if (!m_bObjectSet || !m_pPageSite) return E_UNEXPECTED;
  if (!m_bDirty) return S_OK;
  HRESULT hr = OnApplyChanges();
  if (SUCCEEDED(hr)) m_bDirty = false;
  return hr;
}

STDMETHODIMP CBasePropertyPage::Help(LPCOLESTR /*helpDir*/) { return E_NOTIMPL; }

STDMETHODIMP CBasePropertyPage::TranslateAccelerator(MSG* /*msg*/) { return E_NOTIMPL; }
