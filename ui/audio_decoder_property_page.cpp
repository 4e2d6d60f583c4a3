#include "ui/audio_decoder_property_page.h"

#include "version/version.h"
#include "ui/module_version.h"
#include "ui/page_dialog.h"

namespace {

// The decoder module: looked up among the loaded modules first, then by the
// system's file search.
const WCHAR kLoadedModuleName[] = BRELLAN_WIDE(BRELLAN_MODULE_FILE_NAME);
const WCHAR kSearchedModuleName[] = BRELLAN_WIDE(BRELLAN_MODULE_FILE_NAME);

constexpr int kTextCapacity = 260;
constexpr int kVersionCapacity = 255;

}  // namespace

CUnknown* CAudioDecoderPropertyPage::CreateInstance(IUnknown* outer, HRESULT* phr) {
  return Create<CAudioDecoderPropertyPage>(outer, phr);
}

CAudioDecoderPropertyPage::CAudioDecoderPropertyPage(IUnknown* outer)
    : CBasePropertyPage(nullptr, outer, IDD_AUDIO_DECODER_PAGE, IDS_AUDIO_DECODER_PAGE_TITLE) {}

HRESULT CAudioDecoderPropertyPage::OnActivate() {
  ShowVersion();
  ReportClean();
  return S_OK;
}

INT_PTR CAudioDecoderPropertyPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
    case WM_DESTROY:
      return TRUE;
    case WM_COMMAND:
      ReportClean();
      return TRUE;
    default:
      return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
  }
}

// Control 1004 gets its current text followed by the version number, or an
// empty text when the version cannot be read.
void CAudioDecoderPropertyPage::ShowVersion() {
  HWND control = m_hwnd ? GetDlgItem(m_hwnd, IDC_PAGE_VERSION) : nullptr;
  if (!control) return;
  WCHAR version[kVersionCapacity];
  WCHAR text[kTextCapacity + kVersionCapacity] = {0};
  if (ReadModuleVersion(kLoadedModuleName, kSearchedModuleName, version, kVersionCapacity)) {
    int n = GetWindowTextW(control, text, kTextCapacity);
    if (n < 0) n = 0;
    for (int i = 0; version[i]; ++i) text[n++] = version[i];
    text[n] = 0;
  }
  SetWindowTextW(control, text);
}

void CAudioDecoderPropertyPage::ReportClean() {
  if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_CLEAN);
}
