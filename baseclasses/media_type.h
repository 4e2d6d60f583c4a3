// AM_MEDIA_TYPE helpers and CMediaType, an AM_MEDIA_TYPE that owns its
// format block.
//
// Format blocks and whole media types handed across COM come from the task
// allocator (CoTaskMemAlloc); pUnk, when set, holds a reference.
#pragma once

#include "baseclasses/platform.h"

#include <mmreg.h>

// Frees the format block and releases pUnk; the rest of the structure is
// left alone (cbFormat 0, pbFormat null afterwards).
void FreeMediaType(AM_MEDIA_TYPE& mt);
// FreeMediaType, then frees the structure itself. A null pointer is ignored.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// Deep copy into *dst, which is overwritten without being freed. On
// E_OUTOFMEMORY dst holds no format block.
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);
// A task-allocated deep copy, or null when memory runs out.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src);

// The WAVEFORMATEX that begins mt's format block when the format type is
// FORMAT_WaveFormatEx and the block holds at least `minBytes` bytes, else
// null. Callers ask for what they read: 18 bytes to read cbSize or what
// follows it, 16 for the PCM fields, sizeof(WAVEFORMAT) (14) for the tag,
// channels, rates and block alignment alone.
const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& mt, ULONG minBytes);

class CMediaType : public AM_MEDIA_TYPE {
 public:
  // Empty type: GUID_NULL everywhere, fixed-size samples of 1 byte.
  CMediaType();
  explicit CMediaType(const GUID* majorType);
  CMediaType(const AM_MEDIA_TYPE& src, HRESULT* phr = nullptr);
  CMediaType(const CMediaType& src, HRESULT* phr = nullptr);
  ~CMediaType();

  CMediaType& operator=(const AM_MEDIA_TYPE& src);
  CMediaType& operator=(const CMediaType& src);
  // Equal major type, subtype, format type and format bytes.
  bool operator==(const CMediaType& other) const;
  bool operator!=(const CMediaType& other) const { return !(*this == other); }

  // Deep copy; E_OUTOFMEMORY leaves this type without a format block.
  HRESULT Set(const AM_MEDIA_TYPE& src);
  // Back to the empty type, freeing the format block.
  void InitMediaType();

  BOOL IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }
  const GUID* Type() const { return &majortype; }
  const GUID* Subtype() const { return &subtype; }
  const GUID* FormatType() const { return &formattype; }
  ULONG FormatLength() const { return cbFormat; }
  BYTE* Format() const { return pbFormat; }

  void SetType(const GUID* type) { majortype = *type; }
  void SetSubtype(const GUID* type) { subtype = *type; }
  void SetFormatType(const GUID* type) { formattype = *type; }
  void SetSampleSize(ULONG size);
  void SetVariableSize() { bFixedSizeSamples = FALSE; }
  void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }
  BOOL IsFixedSize() const { return bFixedSizeSamples; }
  BOOL IsTemporalCompressed() const { return bTemporalCompression; }
  ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }

  // Replaces the format block with a copy of the given bytes. FALSE when
  // memory runs out.
  BOOL SetFormat(const BYTE* format, ULONG length);
  // A format block of the given size, contents undefined; null when memory
  // runs out. AllocFormatBuffer discards the old block, Realloc keeps its
  // first bytes.
  BYTE* AllocFormatBuffer(ULONG length);
  BYTE* ReallocFormatBuffer(ULONG length);
  void ResetFormatBuffer();

  // TRUE when every field that `partial` specifies (major type, subtype and
  // format type not GUID_NULL) is equal here; a specified format type also
  // compares the format bytes.
  BOOL MatchesPartial(const CMediaType* partial) const;
  // TRUE when the major type or the format type is GUID_NULL. The subtype is
  // not tested: a GUID_NULL subtype is a type of its own, which pins may
  // accept (as the platform's base classes document).
  BOOL IsPartiallySpecified() const;
};
