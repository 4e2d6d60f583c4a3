/* A C client of IAudioDecoderControl and IAudioDecoderStatistics: calls
 * every method through the C function tables and their COBJMACROS, so that
 * the C++ test can check that C and C++ agree on the slots and arguments. */
#define COBJMACROS
#include <stddef.h>

#include "filter/audio_decoder_control.h"
#include "filter/audio_decoder_statistics.h"

/* The statistics record as a C compiler lays it out. */
_Static_assert(sizeof(DecoderStatistics) == 48, "DecoderStatistics is 48 bytes");
_Static_assert(offsetof(DecoderStatistics, framesDecoded) == 8, "framesDecoded at 8");
_Static_assert(offsetof(DecoderStatistics, framesConcealed) == 16, "framesConcealed at 16");
_Static_assert(offsetof(DecoderStatistics, streamChanges) == 24, "streamChanges at 24");
_Static_assert(offsetof(DecoderStatistics, bytesIn) == 32, "bytesIn at 32");
_Static_assert(offsetof(DecoderStatistics, bytesOut) == 40, "bytesOut at 40");

HRESULT GetStatisticsFromC(IAudioDecoderStatistics* statistics, DecoderStatistics* stats) {
  void* same = 0;
  HRESULT hr = IAudioDecoderStatistics_QueryInterface(statistics, &IID_IAudioDecoderStatistics, &same);
  if (FAILED(hr) || same != statistics) return E_FAIL;
  IAudioDecoderStatistics_Release(statistics); /* the reference QueryInterface added */
  stats->cbSize = sizeof *stats;
  return IAudioDecoderStatistics_GetStatistics(statistics, stats);
}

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
