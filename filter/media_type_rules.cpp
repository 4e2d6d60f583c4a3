#include "filter/media_type_rules.h"

#include <cstring>

#include "baseclasses/media_type.h"
#include "decoders/ac3/ac3_output.h"
#include "decoders/pcm_spdif/lpcm_decoder.h"
#include "filter/audio_decoder_records.h"

namespace {

const WORD kTagUnset = 0;
const WORD kTagPcm = WAVE_FORMAT_PCM;                   // 1
const WORD kTagMpeg = WAVE_FORMAT_MPEG;                 // 0x50
const WORD kTagMpegLayer3 = WAVE_FORMAT_MPEGLAYER3;     // 0x55
const WORD kTagAc3Spdif = WAVE_FORMAT_DOLBY_AC3_SPDIF;  // 0x92
const WORD kTagExtensible = WAVE_FORMAT_EXTENSIBLE;     // 0xFFFE
const uint32_t kExtensibleBytes = sizeof(WAVEFORMATEXTENSIBLE);  // 40
const WORD kExtensibleExtra = kExtensibleBytes - 18;             // cbSize 22
const uint32_t kWaveFormatBytes = 18;                   // WAVEFORMATEX with cbSize
const uint32_t kPcmFormatBytes = 16;                    // PCMWAVEFORMAT
const uint32_t kLayerFieldOffset = 18;                  // MPEG1WAVEFORMAT's fwHeadLayer
const uint32_t kSpdifRate = 48000;

bool Is(const GUID& a, const GUID& b) { return IsEqualGUID(a, b) != FALSE; }

// MPEG1WAVEFORMAT's layer bits (ACM_MPEG_LAYER1 = 1, 2 and 4), or 0 when the
// block is too short to hold them.
WORD MpegLayerField(const AM_MEDIA_TYPE& mt) {
  if (mt.cbFormat < kLayerFieldOffset + 2) return 0;
  WORD layer;
  std::memcpy(&layer, mt.pbFormat + kLayerFieldOffset, sizeof layer);
  return layer;
}

bool IsMpegSubtype(const GUID& subtype) {
  return Is(subtype, MEDIASUBTYPE_MPEG2_AUDIO) || Is(subtype, MEDIASUBTYPE_MPEG1AudioPayload) ||
         Is(subtype, MEDIASUBTYPE_MPEG1Payload) || Is(subtype, MEDIASUBTYPE_MPEG1Audio);
}

bool IsAcceptedInputRate(DWORD hz) {
  return hz == 96000 || hz == 48000 || hz == 44100 || hz == 32000 || hz == 0;
}

uint32_t MpegStreamKind(const AM_MEDIA_TYPE& mt, uint32_t plain) {
  const WAVEFORMATEX* wfx = InputWaveFormat(mt);
  if (!wfx) return plain;
  if (wfx->wFormatTag == kTagMpegLayer3) return AUDIO_STREAM_MPEG_LAYER3;
  if (wfx->wFormatTag != kTagMpeg) return plain;
  const WORD layer = MpegLayerField(mt);
  if (layer & 1) return AUDIO_STREAM_MPEG_LAYER1;
  if (layer & 2) return AUDIO_STREAM_MPEG_LAYER2;
  if (layer & 4) return AUDIO_STREAM_MPEG_LAYER3;
  return AUDIO_STREAM_MPEG1;
}

// An output type's format block: the PCM fields are all that is read.
const WAVEFORMATEX* OutputWaveFormat(const AM_MEDIA_TYPE& mt) { return WaveFormatOf(mt, kPcmFormatBytes); }

bool FormatIs(const WAVEFORMATEX* wfx, WORD tag, WORD channels, DWORD rate, WORD bits) {
  return wfx && wfx->wFormatTag == tag && wfx->nChannels == channels && wfx->nSamplesPerSec == rate &&
         wfx->wBitsPerSample == bits;
}

}  // namespace

void FillStereo16(WAVEFORMATEX* wfx, WORD tag, uint32_t rate) {
  std::memset(wfx, 0, sizeof *wfx);
  wfx->wFormatTag = tag;
  wfx->nChannels = 2;
  wfx->nSamplesPerSec = rate;
  wfx->nAvgBytesPerSec = 4 * rate;
  wfx->nBlockAlign = 4;
  wfx->wBitsPerSample = 16;
}

const WAVEFORMATEX* InputWaveFormat(const AM_MEDIA_TYPE& mt) { return WaveFormatOf(mt, kWaveFormatBytes); }

InputTypeCheck CheckInputType(const AM_MEDIA_TYPE& mt) {
  InputTypeCheck c = {S_FALSE, kDefaultInputRate, false, false};
  const bool audio = Is(mt.majortype, MEDIATYPE_Audio);
  if (!audio && !Is(mt.majortype, MEDIATYPE_MPEG2_PES)) return c;

  const WAVEFORMATEX* wfx = InputWaveFormat(mt);
  if (wfx) {
    if (!IsAcceptedInputRate(wfx->nSamplesPerSec)) {
      c.result = E_INVALIDARG;
      return c;
    }
    // The MPEG decoder decodes Layer II only; Layer I and III are refused.
    if (wfx->wFormatTag == kTagMpegLayer3 || (wfx->wFormatTag == kTagMpeg && MpegLayerField(mt) != 2)) {
      c.result = E_INVALIDARG;
      return c;
    }
    const uint32_t rate = wfx->nSamplesPerSec & 0xFFFF;
    c.inputRate = rate > 48000 || rate < 32000 ? kDefaultInputRate : rate;
  }

  const GUID& subtype = mt.subtype;
  if (Is(subtype, MEDIASUBTYPE_DOLBY_AC3)) {
    c.result = S_OK;
  } else if (Is(subtype, MEDIASUBTYPE_DVD_LPCM_AUDIO)) {
    c.setsLpcmBare = true;
    c.lpcmBare = audio;
    c.result = S_OK;
  } else if (Is(subtype, MEDIASUBTYPE_MPEG2_AUDIO) && Is(mt.formattype, FORMAT_DolbyAC3)) {
    c.result = S_OK;
  } else if (wfx && wfx->wFormatTag != kTagUnset && wfx->wFormatTag != kTagMpeg && wfx->wFormatTag != kTagAc3Spdif) {
    c.result = E_INVALIDARG;
  } else if (Is(subtype, MEDIASUBTYPE_DTS) || IsMpegSubtype(subtype)) {
    c.result = S_OK;
  }  // SDDS and everything else: S_FALSE
  return c;
}

InputTypeChoice ChooseInputDecoder(const AM_MEDIA_TYPE& mt) {
  InputTypeChoice c = {Is(mt.majortype, MEDIATYPE_MPEG2_PES), kDecoderAc3, AUDIO_STREAM_NONE, false};
  const GUID& subtype = mt.subtype;
  if (Is(subtype, MEDIASUBTYPE_DOLBY_AC3)) {
    c.streamKind = AUDIO_STREAM_AC3;
    c.compressed = true;
  } else if (Is(subtype, MEDIASUBTYPE_DTS)) {
    c.decoder = kDecoderDtsSpdif;
    c.streamKind = AUDIO_STREAM_DTS;
    c.compressed = true;
  } else if (Is(subtype, MEDIASUBTYPE_MPEG2_AUDIO)) {
    c.decoder = kDecoderMpeg;
    c.streamKind = MpegStreamKind(mt, AUDIO_STREAM_MPEG2);
    c.compressed = true;
  } else if (IsMpegSubtype(subtype)) {
    c.decoder = kDecoderMpeg;
    c.streamKind = MpegStreamKind(mt, AUDIO_STREAM_MPEG1);
    c.compressed = true;
  } else if (Is(subtype, MEDIASUBTYPE_DVD_LPCM_AUDIO)) {
    c.decoder = kDecoderLpcm;
    c.streamKind = AUDIO_STREAM_LPCM;
  }
  return c;
}

TypeChangeChoice ChooseDecoderForTypeChange(const AM_MEDIA_TYPE& mt, DecoderSlot current, bool spdifEnabled) {
  TypeChangeChoice c = {current, false, CompressedFlag::kUnchanged};
  const GUID& subtype = mt.subtype;
  if (Is(subtype, MEDIASUBTYPE_DOLBY_AC3)) {
    c.decoder = spdifEnabled ? kDecoderAc3Spdif : kDecoderAc3;
  } else if (Is(subtype, MEDIASUBTYPE_DTS)) {
    c.decoder = kDecoderDtsSpdif;
    c.dts = true;
  } else if (Is(subtype, MEDIASUBTYPE_DVD_LPCM_AUDIO)) {
    c.decoder = kDecoderLpcm;
    c.compressed = CompressedFlag::kCleared;
  } else if (Is(subtype, MEDIASUBTYPE_MPEG2_AUDIO) || Is(subtype, MEDIASUBTYPE_MPEG1AudioPayload)) {
    c.decoder = kDecoderMpeg;
    c.compressed = CompressedFlag::kSet;
  }  // SDDS, the other MPEG-1 subtypes and anything else: unchanged
  return c;
}

uint32_t FillPcmFormat(const PcmLayout& layout, uint32_t rate, WAVEFORMATEXTENSIBLE* out) {
  std::memset(out, 0, sizeof *out);
  if (layout == kStereoLayout) {
    FillStereo16(&out->Format, kTagPcm, rate);
    return kWaveFormatBytes;
  }
  WAVEFORMATEX& f = out->Format;
  f.wFormatTag = kTagExtensible;
  f.nChannels = static_cast<WORD>(layout.channels);
  f.nSamplesPerSec = rate;
  f.nBlockAlign = static_cast<WORD>(2 * layout.channels);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  f.wBitsPerSample = 16;
  f.cbSize = kExtensibleExtra;
  out->Samples.wValidBitsPerSample = 16;
  out->dwChannelMask = layout.mask;
  out->SubFormat = MEDIASUBTYPE_PCM;  // the same GUID as KSDATAFORMAT_SUBTYPE_PCM
  return kExtensibleBytes;
}

bool PcmLayoutOfType(const AM_MEDIA_TYPE& mt, PcmLayout* layout) {
  if (!Is(mt.majortype, MEDIATYPE_Audio) || !Is(mt.subtype, MEDIASUBTYPE_PCM)) return false;
  const WAVEFORMATEX* wfx = OutputWaveFormat(mt);
  if (!wfx || wfx->wBitsPerSample != 16) return false;
  if (wfx->wFormatTag == kTagPcm) {
    if (wfx->nChannels != 2) return false;
    *layout = kStereoLayout;
    return true;
  }
  if (wfx->wFormatTag != kTagExtensible || mt.cbFormat < kExtensibleBytes || wfx->cbSize < kExtensibleExtra)
    return false;
  const WAVEFORMATEXTENSIBLE* ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(mt.pbFormat);
  if (!Is(ext->SubFormat, MEDIASUBTYPE_PCM)) return false;
  const PcmLayout l = PcmLayoutOfMask(ext->dwChannelMask);
  if (l.channels < 1 || l.channels > kMaxPcmChannels || l.channels != wfx->nChannels ||
      wfx->nBlockAlign != 2 * l.channels)
    return false;
  *layout = l;
  return true;
}

bool StreamLayoutToOffer(DecoderSlot decoder, uint32_t inputChannels, PcmLayout* layout) {
  // AC-3 channel modes by channel count: 1/0, 2/0, 3/0, 2/2, 3/2, 3/2 with the LFE.
  static const uint8_t kAc3Modes[7] = {7, 1, 2, 3, 6, 7, 7};
  if (decoder == kDecoderAc3) {
    const uint32_t n = inputChannels >= 1 && inputChannels <= 6 ? inputChannels : 0;
    uint8_t sources[6];
    *layout = Ac3OutputLayout(kAc3Modes[n], n == 0 || n == 6, sources);
    return true;
  }
  if (decoder == kDecoderLpcm && inputChannels > 2 && inputChannels <= kMaxPcmChannels) {
    *layout = LpcmLayout(inputChannels);
    return true;
  }
  return false;
}

HRESULT GetOfferedOutputType(int position, bool spdifEnabled, uint32_t inputRate, OfferedOutputType* out,
                             const PcmLayout* streamLayout) {
  out->formatBytes = kWaveFormatBytes;
  if (spdifEnabled) {
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    out->subtype = MEDIASUBTYPE_DOLBY_AC3_SPDIF;
    FillStereo16(&out->format.Format, kTagAc3Spdif, kSpdifRate);
    return S_OK;
  }
  out->subtype = MEDIASUBTYPE_PCM;
  if (streamLayout) {
    if (position == 0) {
      out->formatBytes = FillPcmFormat(*streamLayout, inputRate, &out->format);
      return S_OK;
    }
    --position;
  }
  if (position < 0 || position > 3) return VFW_S_NO_MORE_ITEMS;
  FillStereo16(&out->format.Format, kTagPcm, position == 3 ? kSpdifRate : inputRate);
  return S_OK;
}

HRESULT CheckOutputType(const AM_MEDIA_TYPE& mt, bool spdifEnabled, bool spdifOnly, uint32_t* sampleSize,
                        bool streamChannels) {
  if (!Is(mt.majortype, MEDIATYPE_Audio)) return S_FALSE;
  const GUID& subtype = mt.subtype;
  if (Is(subtype, GUID_NULL)) return S_OK;
  const WAVEFORMATEX* wfx = OutputWaveFormat(mt);
  if (Is(subtype, MEDIASUBTYPE_PCM)) {
    if (!wfx || wfx->wBitsPerSample != 16) return S_FALSE;
    PcmLayout layout;
    if (wfx->wFormatTag == kTagExtensible) {
      if (!streamChannels || !PcmLayoutOfType(mt, &layout)) return S_FALSE;
    } else if (wfx->wFormatTag != kTagPcm || wfx->nChannels != 2) {
      return S_FALSE;
    }
    return spdifOnly && spdifEnabled ? S_FALSE : S_OK;
  }
  if (!spdifEnabled) return S_FALSE;
  const bool accepted = (Is(subtype, MEDIASUBTYPE_DOLBY_AC3_SPDIF) && FormatIs(wfx, kTagAc3Spdif, 2, kSpdifRate, 16)) ||
                        (Is(subtype, MEDIASUBTYPE_DOLBY_AC3) && FormatIs(wfx, kTagUnset, 6, kSpdifRate, 0));
  if (!accepted) return S_FALSE;
  *sampleSize = mt.lSampleSize;
  return S_OK;
}

PackerChoice PackerForOutputType(const AM_MEDIA_TYPE& mt, bool spdifEnabled, DecoderSlot current) {
  if (!spdifEnabled || !Is(mt.subtype, MEDIASUBTYPE_DOLBY_AC3_SPDIF)) return PackerChoice::kNone;
  if (current == kDecoderAc3 || current == kDecoderAc3Spdif) return PackerChoice::kAc3;
  if (current == kDecoderDtsSpdif) return PackerChoice::kDts;
  return PackerChoice::kNone;
}
