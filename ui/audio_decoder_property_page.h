#pragma once
// CAudioDecoderPropertyPage: the decoder's first property page,
// "Copyrights". It shows the product line with the decoder module's version
// number and the notice texts of dialog 102; it edits no settings (the
// "Settings" page, CSettingsPropertyPage, does), so it is never dirty.

#include "baseclasses/property_page.h"
#include "platform/aligned_alloc.h"

class CAudioDecoderPropertyPage : public CBasePropertyPage, public CAlignedObject {
 public:
  // The class factory's creation function: the new page, or null with
  // E_OUTOFMEMORY in *phr when it cannot be allocated.
  static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);

  explicit CAudioDecoderPropertyPage(IUnknown* outer);

  // Puts the module's version number after control 1004's text, then tells
  // the site that the page is clean.
  HRESULT OnActivate() override;
  // WM_INITDIALOG and WM_DESTROY: TRUE. WM_COMMAND: the site hears that the
  // page is clean; TRUE. Anything else: the base class.
  INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void ShowVersion();
  void ReportClean();
};
