#ifndef BRELLAN_FILTER_AUDIO_DECODER_STATISTICS_H
#define BRELLAN_FILTER_AUDIO_DECODER_STATISTICS_H
/*
 * IAudioDecoderStatistics: what the decoder filter has done since it was
 * created, obtained from the filter with QueryInterface. Usable from C++ (an
 * abstract class derived from IUnknown) and from C (a table of function
 * pointers and, with COBJMACROS, the IAudioDecoderStatistics_Method(This,
 * ...) macros), as IAudioDecoderControl is.
 *
 *   GetStatistics(stats)   stats->cbSize must be sizeof(DecoderStatistics),
 *                          else E_INVALIDARG and the record is untouched.
 *                          Fills the counts below and returns S_OK. Takes no
 *                          lock and never waits: while the filter streams,
 *                          each count is exact as of the last input sample
 *                          processed, and the counts may belong to
 *                          neighbouring samples.
 *
 * The counts start at zero when the filter is created and only grow; stopping,
 * flushing and reconnecting do not clear them.
 */

#include <objbase.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* {5C1A7E40-93D2-4B8F-A6E1-2F7D0B9C4E18} */
extern const IID IID_IAudioDecoderStatistics;

#ifdef __cplusplus
}
#endif

/* 48 bytes, little-endian, no padding. */
typedef struct DecoderStatistics {
  uint32_t cbSize;           /* 0: must be sizeof(DecoderStatistics) */
  uint32_t reserved;         /* 4: zero */
  uint64_t framesDecoded;    /* 8: coded frames turned into output: AC-3 sync
                                frames (concealed ones included), MPEG audio
                                frames, IEC 61937 bursts; LPCM counts its
                                packets */
  uint64_t framesConcealed;  /* 16: of those, AC-3 frames replaced by
                                silence because they failed a check */
  uint64_t streamChanges;    /* 24: output samples that carried a new format
                                (another rate, or PCM <-> IEC 61937) */
  uint64_t bytesIn;          /* 32: elementary-stream bytes given to the
                                decoders (PES headers not counted) */
  uint64_t bytesOut;         /* 40: bytes of the output samples delivered
                                downstream */
} DecoderStatistics;

#if defined(__cplusplus) && !defined(CINTERFACE)

struct IAudioDecoderStatistics : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetStatistics(DecoderStatistics* stats) = 0;
};

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IAudioDecoderStatistics, 0x5c1a7e40, 0x93d2, 0x4b8f, 0xa6, 0xe1, 0x2f, 0x7d, 0x0b, 0x9c, 0x4e, 0x18)
#endif

#else /* C, or C++ with CINTERFACE */

typedef struct IAudioDecoderStatistics IAudioDecoderStatistics;

typedef struct IAudioDecoderStatisticsVtbl {
  /* IUnknown */
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(IAudioDecoderStatistics* This, REFIID riid, void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(IAudioDecoderStatistics* This);
  ULONG(STDMETHODCALLTYPE* Release)(IAudioDecoderStatistics* This);
  /* IAudioDecoderStatistics */
  HRESULT(STDMETHODCALLTYPE* GetStatistics)(IAudioDecoderStatistics* This, DecoderStatistics* stats);
} IAudioDecoderStatisticsVtbl;

struct IAudioDecoderStatistics {
  const IAudioDecoderStatisticsVtbl* lpVtbl;
};

#ifdef COBJMACROS
#define IAudioDecoderStatistics_QueryInterface(This, riid, object) (This)->lpVtbl->QueryInterface(This, riid, object)
#define IAudioDecoderStatistics_AddRef(This) (This)->lpVtbl->AddRef(This)
#define IAudioDecoderStatistics_Release(This) (This)->lpVtbl->Release(This)
#define IAudioDecoderStatistics_GetStatistics(This, stats) (This)->lpVtbl->GetStatistics(This, stats)
#endif

#endif

#endif /* BRELLAN_FILTER_AUDIO_DECODER_STATISTICS_H */
