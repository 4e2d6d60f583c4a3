// CBasePropertyPage: IPropertyPage over a dialog template of the module.
//
// The page creates its dialog (a child of the frame's window) in Activate
// and destroys it in Deactivate. A derived page overrides the hooks:
// OnConnect/OnDisconnect for the object it edits, OnActivate/OnDeactivate
// around the dialog's life, OnApplyChanges for Apply, and OnReceiveMessage
// for the dialog's messages. m_bDirty makes IsPageDirty answer S_OK.
#pragma once

#include "baseclasses/unknown.h"

class CBasePropertyPage : public CUnknown, public IPropertyPage {
 public:
  // The class factory's creation function of a page class constructed from
  // the outer object: the new page, or null with E_OUTOFMEMORY in *phr when
  // it cannot be allocated.
  template <class Page>
  static CUnknown* Create(IUnknown* outer, HRESULT* phr) {
    Page* page = new Page(outer);
    if (!page && phr) *phr = E_OUTOFMEMORY;
    return page;
  }

  // dialogId: the dialog template; titleId: the string resource that
  // names the page.
  CBasePropertyPage(const char* objectName, IUnknown* outer, int dialog, int title);
  ~CBasePropertyPage() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  virtual HRESULT OnConnect(IUnknown* object);
  virtual HRESULT OnDisconnect();
  virtual HRESULT OnActivate();
  virtual HRESULT OnDeactivate();
  virtual HRESULT OnApplyChanges();
  // The dialog procedure's work; FALSE for a message it does not handle.
  virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // IPropertyPage
  // Keeps the site (a reference); null gives it back. E_UNEXPECTED when a
  // site is set twice or released without one.
  STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
  // Creates the dialog, OnActivate, moves it to *rect and shows it.
  // E_UNEXPECTED when active already, E_OUTOFMEMORY when the dialog cannot
  // be created.
  STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  // OnDeactivate, then destroys the dialog. E_UNEXPECTED when not active.
  STDMETHODIMP Deactivate() override;
  // The title (CoTaskMemAlloc) and the dialog's size; no help.
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
  // One object: OnConnect; none: OnDisconnect; more: E_UNEXPECTED.
  STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
  STDMETHODIMP Show(UINT command) override;
  STDMETHODIMP Move(LPCRECT rect) override;
  STDMETHODIMP IsPageDirty() override;
  // OnApplyChanges when dirty, which clears the flag on success.
  // E_UNEXPECTED without an object or a site.
  STDMETHODIMP Apply() override;
  STDMETHODIMP Help(LPCOLESTR helpDir) override;
  STDMETHODIMP TranslateAccelerator(MSG* msg) override;

 protected:
  HWND m_hwnd;  // the dialog while active
  IPropertyPageSite* m_pPageSite;
  bool m_bObjectSet;
  bool m_bDirty;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // The dialog's size in pixels, from a hidden instance of it.
  SIZE DialogSize();

  int dialogId;
  int titleId;
};
