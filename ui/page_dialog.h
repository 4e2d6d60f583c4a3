#pragma once
// The property page's dialog, as one table that both the resource script
// (property_page.rc) and the native build's stand-in for the compiled
// resource expand, so that the two cannot drift apart. Included by resource
// scripts: preprocessor definitions only.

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
