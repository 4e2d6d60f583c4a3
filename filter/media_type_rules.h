#pragma once
// The filter's media-type decisions as functions over AM_MEDIA_TYPE: which
// input types are accepted and which decoder each selects, which output types
// are offered and accepted, and the decoder a type change in mid-stream
// switches to. The pins apply them and keep the state they change.

#include <dshow.h>
#include <mmreg.h>

#include <cstdint>

// The filter's decoders, one instance of each.
enum DecoderSlot {
  kDecoderAc3,
  kDecoderAc3Spdif,
  kDecoderDtsSpdif,
  kDecoderMpeg,
  kDecoderLpcm,
};

const uint32_t kDefaultInputRate = 48000;

// The WAVEFORMATEX of mt: format type FORMAT_WaveFormatEx with a block of at
// least 18 bytes, else null.
const WAVEFORMATEX* InputWaveFormat(const AM_MEDIA_TYPE& mt);

// An 18-byte 16-bit stereo WAVEFORMATEX (cbSize 0) of `tag` at `rate`.
void FillStereo16(WAVEFORMATEX* wfx, WORD tag, uint32_t rate);

// wFormatTag, nChannels, nSamplesPerSec and nAvgBytesPerSec of wfx.
void CopyFormatQuad(const WAVEFORMATEX& wfx, uint32_t quad[4]);

// The input pin's acceptance test.
struct InputTypeCheck {
  HRESULT result;          // S_OK, S_FALSE (not ours) or E_INVALIDARG (bad format block)
  uint32_t inputRate;      // rate to offer PCM output at: the block's, kept in 32000..48000
  bool setsLpcmBare;       // the type is DVD LPCM: the LPCM decoder's bare mode follows
  bool lpcmBare;           //   bare 16-bit stereo (elementary) or DVD packets (PES)
};
InputTypeCheck CheckInputType(const AM_MEDIA_TYPE& mt);

// What the input pin's SetMediaType makes of an accepted type.
struct InputTypeChoice {
  bool pes;            // major type MPEG-2 PES, else elementary samples
  DecoderSlot decoder;
  uint32_t streamKind;  // AUDIO_STREAM_* code, 0 for an unknown subtype
  bool compressed;     // AC-3, DTS or MPEG
};
InputTypeChoice ChooseInputDecoder(const AM_MEDIA_TYPE& mt);

// The decoder that a sample carrying type mt makes current, given the one
// current now. `compressed` tells how the status's compressed-input flag
// changes: -1 unchanged, 0 cleared, 1 set.
struct TypeChangeChoice {
  DecoderSlot decoder;
  bool dts;              // the type is DTS (the packer's output switch and the event follow)
  int compressed;
};
TypeChangeChoice ChooseDecoderForTypeChange(const AM_MEDIA_TYPE& mt, DecoderSlot current, bool spdifEnabled);

// An output type the pin offers at `position`: S/PDIF (tag 0x92, 48 kHz) at
// position 0 when S/PDIF is enabled; else PCM at `inputRate` at positions 0
// to 2 and PCM at 48 kHz at 3. VFW_S_NO_MORE_ITEMS beyond.
struct OfferedOutputType {
  GUID subtype;
  WAVEFORMATEX format;  // 18 bytes, cbSize 0
};
HRESULT GetOfferedOutputType(int position, bool spdifEnabled, uint32_t inputRate, OfferedOutputType* out);

// The output pin's acceptance test. For the compressed subtypes the type's
// sample size is stored in *sampleSize when accepted.
HRESULT CheckOutputType(const AM_MEDIA_TYPE& mt, bool spdifEnabled, bool spdifOnly, uint32_t* sampleSize);

// Which packer an output connection of type mt makes current: 0 for the AC-3
// packer, 1 for the DTS packer, -1 for none.
int PackerForOutputType(const AM_MEDIA_TYPE& mt, bool spdifEnabled, DecoderSlot current);
