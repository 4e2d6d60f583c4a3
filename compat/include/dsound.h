#pragma once
// DirectSound: natively only the enumeration of sound-output devices.

#include <objbase.h>
#include <mmsystem.h>

#define DS_OK S_OK
#define _FACDS 0x878
#define MAKE_DSHRESULT(code) MAKE_HRESULT(1, _FACDS, code)
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_GENERIC E_FAIL
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_NODRIVER MAKE_DSHRESULT(120)

// One call per device: its GUID (null for the primary sound driver), a
// description and a module (driver) name. Returning FALSE stops the walk.
typedef BOOL(CALLBACK* LPDSENUMCALLBACKA)(LPGUID, LPCSTR, LPCSTR, LPVOID);
typedef BOOL(CALLBACK* LPDSENUMCALLBACKW)(LPGUID, LPCWSTR, LPCWSTR, LPVOID);

// Natively the devices are ALSA's playback devices, read from
// /proc/asound/pcm (else one per card of /proc/asound/cards): first
// "Primary Sound Driver" with a null GUID and an empty module name, then
// one entry per device, described as "device name (card name)" (the
// device name alone when the card is not listed), with "hw:CARD,DEVICE"
// ("hw:CARD" per card) as its module name and a GUID derived from the
// card's identifier, the device's number and its name, so that the same
// device has the same GUID in every run. With neither file: the primary
// driver alone. DSERR_INVALIDPARAM for a null callback; otherwise DS_OK,
// also when the callback stops the walk. The GUID pointer is valid during
// the call only.
EXTERN_C HRESULT WINAPI DirectSoundEnumerateA(LPDSENUMCALLBACKA pDSEnumCallback, LPVOID pContext);
