#pragma once
// The property pages' dialogs, each as one table that both the resource
// script (property_page.rc) and the native build's stand-in for the
// compiled resource expand, so that the two cannot drift apart. Included by
// resource scripts: preprocessor definitions only.

#define IDD_AUDIO_DECODER_PAGE 102
#define IDS_AUDIO_DECODER_PAGE_TITLE 1
#define IDC_PAGE_VERSION 1004

// Size in dialog units, and the font.
#define PAGE_DIALOG_CX 240
#define PAGE_DIALOG_CY 130
#define PAGE_FONT_POINTS 8
#define PAGE_FONT_FACE "MS Sans Serif"

// Every control is a visible static child in a group of its own; the
// alignment is SS_LEFT (0) or SS_CENTER (1).
#define PAGE_ALIGN_LEFT 0
#define PAGE_ALIGN_CENTER 1

// The controls in template order: X(id, x, y, cx, cy, alignment, text).
// 1004 starts empty and receives the module's version at activation.
#define PAGE_CONTROLS(X)                                                                  \
  X(1005, 75, 49, 83, 8, PAGE_ALIGN_CENTER, "All rights reserved.")                       \
  X(1006, 27, 23, 116, 8, PAGE_ALIGN_LEFT, "Halvo MPEG Audio Decoder, ver:")              \
  X(1007, 33, 37, 169, 8, PAGE_ALIGN_CENTER, "Copyright (C) Halvo. Brellan audio decoder.") \
  X(1029, 35, 64, 165, 10, PAGE_ALIGN_LEFT, "AC-3, MPEG-1 Layer II and DVD LPCM audio.") \
  X(1030, 21, 103, 199, 20, PAGE_ALIGN_CENTER,                                            \
    "Settings are kept in the registry and changed through the decoder's control interface.") \
  X(1008, 17, 78, 198, 18, PAGE_ALIGN_CENTER,                                             \
    "AC-3 and DTS pass unchanged to S/PDIF as IEC 61937 bursts when digital output is on.") \
  X(IDC_PAGE_VERSION, 147, 23, 60, 8, PAGE_ALIGN_LEFT, "")

// ---- The "Settings" page -----------------------------------------------------
// Dialog 103, titled by string 2: the stored settings, with a control each.
// It has the Copyrights page's size, so that the frame fits both, and
// DS_CONTROL, so that the frame's Tab and mnemonic keys reach its controls.
#define IDD_SETTINGS_PAGE 103
#define IDS_SETTINGS_PAGE_TITLE 2
#define SETTINGS_DIALOG_STYLE (WS_CHILD | DS_SETFONT | DS_CONTROL)
#define SETTINGS_FONT_FACE "MS Shell Dlg"

#define IDC_SET_RANGE_LABEL 1101
#define IDC_SET_RANGE 1102
#define IDC_SET_CUT_LABEL 1103
#define IDC_SET_CUT 1104
#define IDC_SET_CUT_VALUE 1105
#define IDC_SET_BOOST_LABEL 1106
#define IDC_SET_BOOST 1107
#define IDC_SET_BOOST_VALUE 1108
#define IDC_SET_DIALNORM 1109
#define IDC_SET_SURROUND 1110
#define IDC_SET_LFE 1111
#define IDC_SET_CHANNELS_LABEL 1112
#define IDC_SET_CHANNELS 1113
#define IDC_SET_SPDIF 1114
#define IDC_SET_SPDIF_ONLY 1115
#define IDC_SET_NOTE 1116

#define SETTINGS_LABEL (SS_LEFT | WS_CHILD | WS_VISIBLE)
#define SETTINGS_VALUE (SS_RIGHT | WS_CHILD | WS_VISIBLE)
#define SETTINGS_LIST (CBS_DROPDOWNLIST | WS_VSCROLL | WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP)
#define SETTINGS_SLIDER (TBS_HORZ | TBS_AUTOTICKS | WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP)
#define SETTINGS_CHECK (BS_AUTOCHECKBOX | WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP)

// The controls in template order, which is the tab order; a label comes
// right before its control, so that its mnemonic reaches the control.
// X(id, class, text, style, x, y, cx, cy).
#define SETTINGS_CONTROLS(X)                                                                   \
  X(IDC_SET_RANGE_LABEL, "Static", "&Dynamic range:", SETTINGS_LABEL, 7, 9, 62, 8)             \
  X(IDC_SET_RANGE, "ComboBox", "", SETTINGS_LIST, 72, 7, 161, 72)                              \
  X(IDC_SET_CUT_LABEL, "Static", "&Cut scale:", SETTINGS_LABEL, 7, 26, 58, 8)                  \
  X(IDC_SET_CUT, "msctls_trackbar32", "", SETTINGS_SLIDER, 66, 23, 137, 15)                    \
  X(IDC_SET_CUT_VALUE, "Static", "", SETTINGS_VALUE, 205, 26, 28, 8)                           \
  X(IDC_SET_BOOST_LABEL, "Static", "&Boost scale:", SETTINGS_LABEL, 7, 42, 58, 8)              \
  X(IDC_SET_BOOST, "msctls_trackbar32", "", SETTINGS_SLIDER, 66, 39, 137, 15)                  \
  X(IDC_SET_BOOST_VALUE, "Static", "", SETTINGS_VALUE, 205, 42, 28, 8)                         \
  X(IDC_SET_DIALNORM, "Button", "Dialogue &normalisation", SETTINGS_CHECK, 7, 57, 112, 10)     \
  X(IDC_SET_SURROUND, "Button", "Mat&rix-surround downmix", SETTINGS_CHECK, 122, 57, 111, 10)  \
  X(IDC_SET_LFE, "Button", "&LFE into both outputs", SETTINGS_CHECK, 7, 70, 112, 10)           \
  X(IDC_SET_CHANNELS_LABEL, "Static", "&Output channels:", SETTINGS_LABEL, 7, 86, 62, 8)      \
  X(IDC_SET_CHANNELS, "ComboBox", "", SETTINGS_LIST, 72, 84, 161, 40)                          \
  X(IDC_SET_SPDIF, "Button", "Digital output (&S/PDIF)", SETTINGS_CHECK, 7, 100, 112, 10)      \
  X(IDC_SET_SPDIF_ONLY, "Button", "S/PDIF only (no &PCM)", SETTINGS_CHECK, 122, 100, 111, 10)  \
  X(IDC_SET_NOTE, "Static", SETTINGS_NOTE_TAKES_EFFECT, SETTINGS_LABEL, 7, 113, 226, 16)

// What the note line at the foot of the page says: normally when changes
// take effect; after a failed read or write, what went wrong. It has room
// for two lines.
#define SETTINGS_NOTE_TAKES_EFFECT "Changes take effect when playback next starts."
#define SETTINGS_NOTE_READ_FAILED \
  "Some stored settings could not be read; their defaults are shown. Changes take effect when playback next starts."
#define SETTINGS_NOTE_WRITE_FAILED \
  "Not saved: the settings in HKEY_LOCAL_MACHINE cannot be written by this user. The page keeps the changes."
