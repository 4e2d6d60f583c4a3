#include "ui/settings_property_page.h"

#include <commctrl.h>

#include <cstdio>
#include <initializer_list>

#include "settings/registry_key.h"
#include "ui/page_dialog.h"
#include "version/version.h"

namespace {

enum class ControlKind { kList, kSlider, kCheck };

// The control of each setting on dialog 103.
struct SettingControl {
  DecoderSettingIndex setting;
  int id;
  ControlKind kind;
  int valueId;  // a slider's value text; 0 for none
};

const SettingControl kControls[] = {
    {kSettingCompressionMode, IDC_SET_RANGE, ControlKind::kList, 0},
    {kSettingHdr, IDC_SET_CUT, ControlKind::kSlider, IDC_SET_CUT_VALUE},
    {kSettingLdr, IDC_SET_BOOST, ControlKind::kSlider, IDC_SET_BOOST_VALUE},
    {kSettingDialogNormalization, IDC_SET_DIALNORM, ControlKind::kCheck, 0},
    {kSettingSurroundCompatible, IDC_SET_SURROUND, ControlKind::kCheck, 0},
    {kSettingEnableLfe, IDC_SET_LFE, ControlKind::kCheck, 0},
    {kSettingOutputChannels, IDC_SET_CHANNELS, ControlKind::kList, 0},
    {kSettingAc3SpdifEnabled, IDC_SET_SPDIF, ControlKind::kCheck, 0},
    {kSettingSpdifOutOnly, IDC_SET_SPDIF_ONLY, ControlKind::kCheck, 0},
};

const SettingControl* ControlOf(int id) {
  for (const SettingControl& c : kControls)
    if (c.id == id) return &c;
  return nullptr;
}

const SettingControl& ControlFor(DecoderSettingIndex setting) {
  for (const SettingControl& c : kControls)
    if (c.setting == setting) return c;
  return kControls[0];  // every setting has a control (the table above)
}

// A list's entries: the stored value each stands for, and its name.
struct ListEntry {
  uint32_t value;
  const WCHAR* text;
};

// The dynamic-range modes of the AC-3 decoder: 0 and 1 scale the stream's
// dynamic-range words by the cut and boost scales (0 never normalises
// dialogue), 2 is A/52's line mode, 3 its RF mode.
const ListEntry kRangeModes[] = {
    {0, L"Scaled, no dialogue normalisation"},
    {1, L"Scaled by cut and boost"},
    {2, L"Line mode"},
    {3, L"RF mode (strongest compression)"},
};

const ListEntry kChannelChoices[] = {
    {kOutputChannelsStereo, L"Stereo"},
    {kOutputChannelsStream, L"All channels the stream carries"},
};

constexpr int kScaleMax = 256;  // the scales are in 1/256

const WCHAR kTakesEffectText[] = BRELLAN_WIDE(SETTINGS_NOTE_TAKES_EFFECT);
const WCHAR kReadFailedText[] = BRELLAN_WIDE(SETTINGS_NOTE_READ_FAILED);
const WCHAR kWriteFailedText[] = BRELLAN_WIDE(SETTINGS_NOTE_WRITE_FAILED);

// The product key, opened for one read or write: for reading only when it
// exists (a user who may not write HKEY_LOCAL_MACHINE still sees what is
// stored), else for writing, created when missing.
class CProductStore : public CRegistryKey {
 public:
  explicit CProductStore(Opening opening = Opening::kCreate)
      : CRegistryKey(kProductCompany, kProductName, kProductVersion, opening) {}
};

LRESULT Send(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SendMessageW(control, message, wParam, lParam) : 0;
}

void FillList(HWND dialog, int id, const ListEntry* entries, size_t count) {
  Send(dialog, id, CB_RESETCONTENT);
  for (size_t i = 0; i < count; ++i) {
    const LRESULT at = Send(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries[i].text));
    if (at >= 0) Send(dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(entries[i].value));
  }
}

// Selects the entry that stands for `value`; none when no entry does (a
// stored value without a meaning, kept until the user picks one).
void SelectValue(HWND dialog, int id, uint32_t value) {
  const LRESULT count = Send(dialog, id, CB_GETCOUNT);
  WPARAM found = static_cast<WPARAM>(-1);
  for (LRESULT i = 0; i < count; ++i) {
    if (static_cast<uint32_t>(Send(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(i))) == value) {
      found = static_cast<WPARAM>(i);
      break;
    }
  }
  Send(dialog, id, CB_SETCURSEL, found);
}

}  // namespace

CUnknown* CSettingsPropertyPage::CreateInstance(IUnknown* outer, HRESULT* phr) {
  return Create<CSettingsPropertyPage>(outer, phr);
}

CSettingsPropertyPage::CSettingsPropertyPage(IUnknown* outer)
    : CBasePropertyPage(nullptr, outer, IDD_SETTINGS_PAGE, IDS_SETTINGS_PAGE_TITLE), values(), readFailed(false) {
  // The sliders' window class, before GetPageInfo or Activate makes the dialog.
  INITCOMMONCONTROLSEX classes = {sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  InitCommonControlsEx(&classes);
}

HRESULT CSettingsPropertyPage::OnConnect(IUnknown* /*object*/) {
  ReadStore();
  return S_OK;
}

HRESULT CSettingsPropertyPage::OnActivate() {
  if (!values.Dirty()) ReadStore();
  ShowValues();
  ShowNote(readFailed ? Note::kReadFailed : Note::kTakesEffect);
  return S_OK;
}

HRESULT CSettingsPropertyPage::OnApplyChanges() {
  CProductStore store;
  const bool written = values.Write(&store);
  m_bDirty = values.Dirty();
  ShowNote(written ? Note::kTakesEffect : Note::kWriteFailed);
  return written ? S_OK : E_FAIL;
}

INT_PTR CSettingsPropertyPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      PrepareControls(hwnd);
      return TRUE;
    case WM_COMMAND:
      return TakeCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    case WM_HSCROLL:
      if (!lParam) break;
      TakeSlider(reinterpret_cast<HWND>(lParam));
      return TRUE;
    default:
      break;
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

// The key as it exists; where it does not (a first run), as created, so
// that a key that can be neither opened nor created reads as a failure.
void CSettingsPropertyPage::ReadStore() {
  CProductStore existing(CRegistryKey::Opening::kExisting);
  if (existing.IsOpen()) {
    readFailed = !values.Read(&existing);
    return;
  }
  CProductStore created;
  readFailed = !values.Read(&created);
}

// On WM_INITDIALOG, before the base class knows the dialog as m_hwnd.
void CSettingsPropertyPage::PrepareControls(HWND dialog) {
  FillList(dialog, IDC_SET_RANGE, kRangeModes, sizeof kRangeModes / sizeof kRangeModes[0]);
  FillList(dialog, IDC_SET_CHANNELS, kChannelChoices, sizeof kChannelChoices / sizeof kChannelChoices[0]);
  for (int id : {IDC_SET_CUT, IDC_SET_BOOST}) {
    Send(dialog, id, TBM_SETRANGE, FALSE, MAKELPARAM(0, kScaleMax));
    Send(dialog, id, TBM_SETTICFREQ, kScaleMax / 8);
    Send(dialog, id, TBM_SETPAGESIZE, 0, kScaleMax / 16);
  }
}

void CSettingsPropertyPage::ShowValues() {
  if (!m_hwnd) return;
  for (const SettingControl& c : kControls) {
    const uint32_t value = values.Value(c.setting);
    switch (c.kind) {
      case ControlKind::kList:
        SelectValue(m_hwnd, c.id, value);
        break;
      case ControlKind::kSlider:
        Send(m_hwnd, c.id, TBM_SETPOS, TRUE, static_cast<LPARAM>(value > kScaleMax ? kScaleMax : value));
        ShowScale(c.setting);
        break;
      case ControlKind::kCheck:
        Send(m_hwnd, c.id, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED);
        break;
    }
  }
  EnableWindow(GetDlgItem(m_hwnd, IDC_SET_SPDIF_ONLY), values.SpdifOnlyUsable() ? TRUE : FALSE);
}

// "50%" for 128: the scale's share of the stream's own range.
void CSettingsPropertyPage::ShowScale(DecoderSettingIndex setting) {
  const uint32_t value = values.Value(setting);
  char narrow[16];
  std::snprintf(narrow, sizeof narrow, "%u%%", unsigned((uint64_t(value) * 100 + kScaleMax / 2) / kScaleMax));
  WCHAR text[16];
  size_t n = 0;
  for (; narrow[n]; ++n) text[n] = static_cast<WCHAR>(narrow[n]);
  text[n] = 0;
  SetDlgItemTextW(m_hwnd, ControlFor(setting).valueId, text);
}

void CSettingsPropertyPage::ShowNote(Note note) {
  if (!m_hwnd) return;
  const WCHAR* text = note == Note::kWriteFailed  ? kWriteFailedText
                      : note == Note::kReadFailed ? kReadFailedText
                                                  : kTakesEffectText;
  SetDlgItemTextW(m_hwnd, IDC_SET_NOTE, text);
}

bool CSettingsPropertyPage::TakeCommand(int id, int code) {
  const SettingControl* c = ControlOf(id);
  if (!c || !m_hwnd) return false;
  if (c->kind == ControlKind::kCheck && code == BN_CLICKED) {
    values.Edit(c->setting, Send(m_hwnd, id, BM_GETCHECK) == BST_CHECKED ? 1u : 0u);
  } else if (c->kind == ControlKind::kList && code == CBN_SELCHANGE) {
    const LRESULT at = Send(m_hwnd, id, CB_GETCURSEL);
    if (at < 0) return true;
    values.Edit(c->setting, static_cast<uint32_t>(Send(m_hwnd, id, CB_GETITEMDATA, static_cast<WPARAM>(at))));
  } else {
    return false;
  }
  Changed(c->setting);
  return true;
}

void CSettingsPropertyPage::TakeSlider(HWND slider) {
  const SettingControl* c = ControlOf(GetDlgCtrlID(slider));
  if (!c || c->kind != ControlKind::kSlider) return;
  values.Edit(c->setting, static_cast<uint32_t>(SendMessageW(slider, TBM_GETPOS, 0, 0)));
  ShowScale(c->setting);
  Changed(c->setting);
}

void CSettingsPropertyPage::Changed(DecoderSettingIndex setting) {
  if (setting == kSettingAc3SpdifEnabled)
    EnableWindow(GetDlgItem(m_hwnd, IDC_SET_SPDIF_ONLY), values.SpdifOnlyUsable() ? TRUE : FALSE);
  const bool was = m_bDirty;
  m_bDirty = values.Dirty();
  if (m_bDirty != was && m_pPageSite) m_pPageSite->OnStatusChange(m_bDirty ? PROPPAGESTATUS_DIRTY : PROPPAGESTATUS_CLEAN);
}
