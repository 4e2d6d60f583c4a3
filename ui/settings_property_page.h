#pragma once
// CSettingsPropertyPage: the filter's second property page, "Settings"
// (dialog 103). It shows the stored settings of the "AudioDecoder" key with
// a control each and writes the ones the user changed on Apply, into the
// same registry values the filter reads when streaming next starts.
//
//   dynamic-range mode ("CompressionMode")   a list of the four modes
//   cut and boost scales ("HDR", "LDR")      sliders 0 to 256, value shown
//   the four AC-3 and S/PDIF switches        check boxes; "S/PDIF only" is
//                                            usable only with S/PDIF on
//   output channels ("OutputChannels")       a list: stereo, or all the
//                                            channels the stream carries
//
// The values live in a CPageSettings, not in the controls: the page reads
// the store when it gets its object and again at each activation unless
// the user has changed something, so that edits survive a change of tab.
// It is dirty exactly while a value differs from the stored one, and tells
// the site each time that changes. Apply writes only the values that differ;
// when the store refuses a write, Apply fails, the page stays dirty and its
// note line says why.

#include "baseclasses/property_page.h"
#include "platform/aligned_alloc.h"
#include "ui/page_settings.h"

class CSettingsPropertyPage : public CBasePropertyPage, public CAlignedObject {
 public:
  // The class factory's creation function: the new page, or null with
  // E_OUTOFMEMORY in *phr when it cannot be allocated.
  static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);

  explicit CSettingsPropertyPage(IUnknown* outer);

  // Reads the stored settings.
  HRESULT OnConnect(IUnknown* object) override;
  // Reads the stored settings again unless something is edited, then shows
  // the values.
  HRESULT OnActivate() override;
  // Writes the values that differ from the stored ones: S_OK, or E_FAIL
  // when the store refused one (the page then stays dirty).
  HRESULT OnApplyChanges() override;
  // WM_INITDIALOG fills the lists and sets the sliders' range; WM_COMMAND
  // from a check box or list and WM_HSCROLL from a slider take the
  // control's new value. Anything else: the base class.
  INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  enum class Note { kTakesEffect, kReadFailed, kWriteFailed };

  void ReadStore();
  void PrepareControls(HWND dialog);
  void ShowValues();
  void ShowScale(DecoderSettingIndex setting);
  void ShowNote(Note note);
  // The value of control `id` after the user changed it; false for a
  // control or notification that changes no setting.
  bool TakeCommand(int id, int code);
  void TakeSlider(HWND slider);
  void Changed(DecoderSettingIndex setting);

  CPageSettings values;
  bool readFailed;
};
