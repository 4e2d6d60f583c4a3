#pragma once
// The filter's media-type decisions as functions over AM_MEDIA_TYPE: which
// input types are accepted and which decoder each selects, which output types
// are offered and accepted, and the decoder a type change in mid-stream
// switches to. The pins apply them and keep the state they change.

#include <dshow.h>
#include <mmreg.h>

#include <cstdint>

#include "decoders/common/pcm_layout.h"

// The filter's decoders, one instance of each.
enum DecoderSlot {
  kDecoderAc3,
  kDecoderAc3Spdif,
  kDecoderDtsSpdif,
  kDecoderMpeg,
  kDecoderLpcm,
};
const int kDecoderSlots = kDecoderLpcm + 1;

const uint32_t kDefaultInputRate = 48000;

// The WAVEFORMATEX of mt: format type FORMAT_WaveFormatEx with a block of at
// least 18 bytes, else null.
const WAVEFORMATEX* InputWaveFormat(const AM_MEDIA_TYPE& mt);

// An 18-byte 16-bit stereo WAVEFORMATEX (cbSize 0) of `tag` at `rate`.
void FillStereo16(WAVEFORMATEX* wfx, WORD tag, uint32_t rate);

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

// How a type change moves the status's compressed-input flag.
enum class CompressedFlag { kUnchanged, kCleared, kSet };

// The decoder that a sample carrying type mt makes current, given the one
// current now, and what becomes of the compressed-input flag.
struct TypeChangeChoice {
  DecoderSlot decoder;
  bool dts;              // the type is DTS (the packer's output switch and the event follow)
  CompressedFlag compressed;
};
TypeChangeChoice ChooseDecoderForTypeChange(const AM_MEDIA_TYPE& mt, DecoderSlot current, bool spdifEnabled);

// The format block of 16-bit PCM in `layout` at `rate`: for stereo the plain
// 18-byte WAVEFORMATEX (tag 1, cbSize 0), for any other layout a
// WAVEFORMATEXTENSIBLE (tag 0xFFFE, cbSize 22, 16 valid bits, the layout's
// channel mask, SubFormat PCM). Returns the block's size in bytes.
uint32_t FillPcmFormat(const PcmLayout& layout, uint32_t rate, WAVEFORMATEXTENSIBLE* out);

// The layout of a 16-bit PCM output type: plain PCM with two channels is
// stereo; WAVEFORMATEXTENSIBLE PCM gives its mask, when the mask's channels
// are the type's channels (1..8) and the block alignment fits. False for
// every other type.
bool PcmLayoutOfType(const AM_MEDIA_TYPE& mt, PcmLayout* layout);

// The layout offered first when "OutputChannels" asks for the stream's
// channels, from the input's decoder and WAVEFORMATEX channel count (0 when
// unknown): AC-3 its count's A/52 layout (3/2 with the LFE when unknown or
// above six), LPCM of more than two channels its count's layout. False for
// MPEG audio, one- or two-channel LPCM and everything else: stereo then.
bool StreamLayoutToOffer(DecoderSlot decoder, uint32_t inputChannels, PcmLayout* layout);

// An output type the pin offers at `position`: S/PDIF (tag 0x92, 48 kHz) at
// position 0 when S/PDIF is enabled; else PCM at `inputRate` at positions 0
// to 2 and PCM at 48 kHz at 3. VFW_S_NO_MORE_ITEMS beyond. With a
// `streamLayout` (and S/PDIF off) position 0 is PCM in that layout at
// `inputRate` and the stereo types follow at 1 to 4.
struct OfferedOutputType {
  GUID subtype;
  WAVEFORMATEXTENSIBLE format;  // `formatBytes` of it used
  uint32_t formatBytes;         // 18, or 40 for WAVEFORMATEXTENSIBLE
};
HRESULT GetOfferedOutputType(int position, bool spdifEnabled, uint32_t inputRate, OfferedOutputType* out,
                             const PcmLayout* streamLayout = nullptr);

// The output pin's acceptance test. For the compressed subtypes the type's
// sample size is stored in *sampleSize when accepted. 16-bit PCM in another
// layout than stereo (WAVEFORMATEXTENSIBLE) is accepted only with
// `streamChannels` (the "OutputChannels" setting 0).
HRESULT CheckOutputType(const AM_MEDIA_TYPE& mt, bool spdifEnabled, bool spdifOnly, uint32_t* sampleSize,
                        bool streamChannels = false);

// Which packer an output connection of type mt makes current.
enum class PackerChoice { kNone, kAc3, kDts };
PackerChoice PackerForOutputType(const AM_MEDIA_TYPE& mt, bool spdifEnabled, DecoderSlot current);
