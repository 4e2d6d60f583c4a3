#ifndef BRELLAN_FILTER_AUDIO_DECODER_CONTROL_H
#define BRELLAN_FILTER_AUDIO_DECODER_CONTROL_H
/*
 * IAudioDecoderControl: the decoder filter's own COM interface, obtained from
 * the filter with QueryInterface. Usable from C++ (an abstract class derived
 * from IUnknown) and from C (a table of function pointers and, with
 * COBJMACROS, the IAudioDecoderControl_Method(This, ...) macros), as the
 * platform's MIDL-generated headers lay interfaces out.
 *
 * Every method uses the COM calling convention and returns an HRESULT. The
 * BOOL arguments are read by their low byte only. The methods take no lock:
 * a status read while the filter streams may mix old and new values.
 *
 *   GetSoundDevices(list)  list->cbSize must be sizeof(SoundDeviceList), else
 *                          E_INVALIDARG and the record is untouched. Fills the
 *                          devices found when the filter was created and the
 *                          name of the filter connected downstream.
 *   GetStatus(status)      status->cbSize must be sizeof(DecoderStatus), else
 *                          E_INVALIDARG. Fills what is decoded and output.
 *   SetSpdifOutput(on)     E_FAIL while either pin is connected. Otherwise
 *                          switches S/PDIF output in memory until the filter
 *                          next starts streaming, when the stored setting
 *                          "AC3SPDIFEnabled" is read again.
 *   SetMute(on)            silence from the next delivered block on.
 *   GetAc3Settings(s)      reads the six stored AC-3 settings into *s; a value
 *                          missing from the registry leaves its field as
 *                          passed. cbSize is not tested. E_POINTER for null.
 *   SetAc3Settings(s)      s->cbSize must be sizeof(Ac3SettingsRecord), else S_FALSE
 *                          and nothing is written. Stores the six settings;
 *                          the decoder takes them at the next start of
 *                          streaming. E_POINTER for null.
 */

#include <objbase.h>

#include "filter/audio_decoder_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* {10B2F538-EA5F-4091-9EC3-8D643EC4D23D} */
extern const IID IID_IAudioDecoderControl;
/* {7678AD96-CB81-4302-9124-0B190405B557}: the filter HALVO_AUDIO_DECODER_NAME */
extern const CLSID CLSID_HalvoAudioDecoder;

/* The filter's name, as the filter mapper lists it and the filter calls
   itself, narrow and wide. */
#define HALVO_AUDIO_DECODER_NAME "Halvo MPEG Non-Pro Audio Decoder"
#define HALVO_AUDIO_DECODER_WIDEN_(text) L##text
#define HALVO_AUDIO_DECODER_WIDEN(text) HALVO_AUDIO_DECODER_WIDEN_(text)
#define HALVO_AUDIO_DECODER_NAME_W HALVO_AUDIO_DECODER_WIDEN(HALVO_AUDIO_DECODER_NAME)

/* The graph event (IMediaEventEx) the filter posts when a stream turns to
   DTS while S/PDIF output is off, with the first parameter
   AUDIO_DECODER_EC_DTS_WITHOUT_SPDIF_PARAM and the second 0: DTS is only
   ever passed through, so nothing is delivered until S/PDIF is enabled. */
#define AUDIO_DECODER_EC_DTS_WITHOUT_SPDIF 0x8037
#define AUDIO_DECODER_EC_DTS_WITHOUT_SPDIF_PARAM 0xE0000003u

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && !defined(CINTERFACE)

struct IAudioDecoderControl : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSoundDevices(SoundDeviceList* list) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStatus(DecoderStatus* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSpdifOutput(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMute(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAc3Settings(Ac3SettingsRecord* settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAc3Settings(const Ac3SettingsRecord* settings) = 0;
};

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IAudioDecoderControl, 0x10b2f538, 0xea5f, 0x4091, 0x9e, 0xc3, 0x8d, 0x64, 0x3e, 0xc4, 0xd2, 0x3d)
#endif

#else /* C, or C++ with CINTERFACE */

typedef struct IAudioDecoderControl IAudioDecoderControl;

typedef struct IAudioDecoderControlVtbl {
  /* IUnknown */
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(IAudioDecoderControl* This, REFIID riid, void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(IAudioDecoderControl* This);
  ULONG(STDMETHODCALLTYPE* Release)(IAudioDecoderControl* This);
  /* IAudioDecoderControl */
  HRESULT(STDMETHODCALLTYPE* GetSoundDevices)(IAudioDecoderControl* This, SoundDeviceList* list);
  HRESULT(STDMETHODCALLTYPE* GetStatus)(IAudioDecoderControl* This, DecoderStatus* status);
  HRESULT(STDMETHODCALLTYPE* SetSpdifOutput)(IAudioDecoderControl* This, BOOL on);
  HRESULT(STDMETHODCALLTYPE* SetMute)(IAudioDecoderControl* This, BOOL on);
  HRESULT(STDMETHODCALLTYPE* GetAc3Settings)(IAudioDecoderControl* This, Ac3SettingsRecord* settings);
  HRESULT(STDMETHODCALLTYPE* SetAc3Settings)(IAudioDecoderControl* This, const Ac3SettingsRecord* settings);
} IAudioDecoderControlVtbl;

struct IAudioDecoderControl {
  const IAudioDecoderControlVtbl* lpVtbl;
};

#ifdef COBJMACROS
#define IAudioDecoderControl_QueryInterface(This, riid, object) (This)->lpVtbl->QueryInterface(This, riid, object)
#define IAudioDecoderControl_AddRef(This) (This)->lpVtbl->AddRef(This)
#define IAudioDecoderControl_Release(This) (This)->lpVtbl->Release(This)
#define IAudioDecoderControl_GetSoundDevices(This, list) (This)->lpVtbl->GetSoundDevices(This, list)
#define IAudioDecoderControl_GetStatus(This, status) (This)->lpVtbl->GetStatus(This, status)
#define IAudioDecoderControl_SetSpdifOutput(This, on) (This)->lpVtbl->SetSpdifOutput(This, on)
#define IAudioDecoderControl_SetMute(This, on) (This)->lpVtbl->SetMute(This, on)
#define IAudioDecoderControl_GetAc3Settings(This, s) (This)->lpVtbl->GetAc3Settings(This, s)
#define IAudioDecoderControl_SetAc3Settings(This, s) (This)->lpVtbl->SetAc3Settings(This, s)
#endif

#endif

#endif /* BRELLAN_FILTER_AUDIO_DECODER_CONTROL_H */
