#include "module/native_module.h"

#include <brellan_com.h>
#include <commctrl.h>

#include "baseclasses/class_factory.h"
#include "module/exports.h"
#include "version/version.h"
#include "ui/page_dialog.h"

namespace {

const VS_FIXEDFILEINFO kVersion = {
    VS_FFI_SIGNATURE,
    VS_FFI_STRUCVERSION,
    (DWORD(BRELLAN_VERSION_MAJOR) << 16) | BRELLAN_VERSION_MINOR,
    (DWORD(BRELLAN_VERSION_BUILD) << 16) | BRELLAN_VERSION_REVISION,
    (DWORD(BRELLAN_VERSION_MAJOR) << 16) | BRELLAN_VERSION_MINOR,
    (DWORD(BRELLAN_VERSION_BUILD) << 16) | BRELLAN_VERSION_REVISION,
    VS_FFI_FILEFLAGSMASK,
    0,
    VOS_NT_WINDOWS32,
    VFT_DLL,
    VFT2_UNKNOWN,
    0,
    0};

const BrellanStringResource kStrings[] = {{IDS_AUDIO_DECODER_PAGE_TITLE, L"Copyrights"},
                                           {IDS_SETTINGS_PAGE_TITLE, L"Settings"}};

#define PAGE_ITEM(id, x, y, cx, cy, alignment, text) \
  {id, BRELLAN_WIDE(text), L"Static", DWORD(alignment | WS_CHILD | WS_VISIBLE | WS_GROUP)},
const BrellanDialogItem kPageItems[] = {PAGE_CONTROLS(PAGE_ITEM)};
#undef PAGE_ITEM

#define SETTINGS_ITEM(id, class, text, style, x, y, cx, cy) {id, BRELLAN_WIDE(text), BRELLAN_WIDE(class), DWORD(style)},
const BrellanDialogItem kSettingsItems[] = {SETTINGS_CONTROLS(SETTINGS_ITEM)};
#undef SETTINGS_ITEM

const BrellanDialogTemplate kDialogs[] = {
    {IDD_AUDIO_DECODER_PAGE, WS_CHILD | DS_SETFONT, PAGE_DIALOG_CX, PAGE_DIALOG_CY, kPageItems,
     sizeof kPageItems / sizeof kPageItems[0]},
    {IDD_SETTINGS_PAGE, SETTINGS_DIALOG_STYLE, PAGE_DIALOG_CX, PAGE_DIALOG_CY, kSettingsItems,
     sizeof kSettingsItems / sizeof kSettingsItems[0]},
};

const BrellanModuleInfo kModule = {BRELLAN_WIDE(BRELLAN_MODULE_FILE_NAME), &kVersion, kStrings,
                                   sizeof kStrings / sizeof kStrings[0], kDialogs, sizeof kDialogs / sizeof kDialogs[0]};

}  // namespace

HMODULE LoadBrellanAudioModule() {
  static const HMODULE module = [] {
    HMODULE handle = BrellanRegisterModule(&kModule);
    BaseDllMain(handle, DLL_PROCESS_ATTACH, nullptr);
    BrellanRegisterClassModule(DllGetClassObject);
    return handle;
  }();
  return module;
}
