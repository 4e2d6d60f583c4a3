/* A C client of IAudioDecoderControl: calls every method through the C
 * function table and its COBJMACROS, so that the C++ test can check that C
 * and C++ agree on the slots and arguments. */
#define COBJMACROS
#include "filter/audio_decoder_control.h"

HRESULT CallEveryMethodFromC(IAudioDecoderControl* control, SoundDeviceList* list, DecoderStatus* status,
                             Ac3SettingsRecord* settings) {
  void* same = 0;
  HRESULT hr = IAudioDecoderControl_QueryInterface(control, &IID_IAudioDecoderControl, &same);
  if (FAILED(hr) || same != control) return E_FAIL;
  IAudioDecoderControl_AddRef(control);
  IAudioDecoderControl_Release(control);
  IAudioDecoderControl_Release(control); /* the reference QueryInterface added */
  if (FAILED(hr = IAudioDecoderControl_GetSoundDevices(control, list))) return hr;
  if (FAILED(hr = IAudioDecoderControl_GetStatus(control, status))) return hr;
  if (FAILED(hr = IAudioDecoderControl_SetSpdifOutput(control, TRUE))) return hr;
  if (FAILED(hr = IAudioDecoderControl_SetMute(control, 0x100))) return hr; /* low byte 0: off */
  if (FAILED(hr = IAudioDecoderControl_GetAc3Settings(control, settings))) return hr;
  return IAudioDecoderControl_SetAc3Settings(control, settings);
}
