#pragma once
// CAc3Decoder: an ATSC A/52 (AC-3) elementary stream into 16-bit stereo PCM,
// or into the stream's own channels where the sink takes them.
//
// Feed it bytes in pieces of any size. It finds sync frames (syncword
// 0x0B77 with a valid sample-rate and frame-size code), collects each frame,
// checks both CRCs, decodes the six audio blocks (parse, exponents, bit
// allocation, mantissas, decoupling, rematrixing, downmix, dynamic range,
// inverse transform, window and overlap, conversion) and delivers exactly
// 1536 stereo frames per sync frame found, in this order on the sink:
// SetSurroundCompatible(setting), SetSampleRate(rate), Deliver(pcm, 1536,
// false). Before each frame it asks the sink whether it takes the frame's
// channels unmixed (TakesLayout with Ac3OutputLayout of its channel mode,
// the LFE included); if so the frame goes out as DeliverLayout(pcm, 1536,
// layout) instead of Deliver: every channel at unit gain (the dynamic-range
// and dialogue-normalisation gain as in stereo, the LFE without gain), in
// the layout's order. A frame that fails its CRC or a check of the parse is concealed
// (decaying noise that follows the previous output, in the previous frame's
// layout) and still delivered, so the output stays continuous. Bytes that do not start a valid frame are
// dropped silently.
//
// Fixed-size state: everything is allocated at construction; nothing while
// decoding. Reads past the end of a damaged frame give zero bits and never
// leave the frame's storage. All mutable state (dither generator, grouping
// tables) is per object; the process-wide tables are built once, thread-safely.

#include <cstdint>

#include "decoders/ac3/ac3_audio_block.h"
#include "decoders/ac3/ac3_crc.h"
#include "decoders/ac3/ac3_downmix.h"
#include "decoders/ac3/ac3_kernels.h"
#include "decoders/ac3/ac3_settings.h"
#include "decoders/ac3/ac3_state.h"
#include "decoders/common/ac3_sync.h"
#include "decoders/common/bit_reader.h"
#include "decoders/common/stream_decoder.h"
#include "decoders/common/sync_matcher.h"

class CInverseTransform;
class CSettingsStore;
struct Ac3MixPlan;

class CAc3Decoder : public CStreamDecoder {
 public:
  static constexpr uint32_t kFrameCapacity = 3840;  // the largest sync frame
  static constexpr uint32_t kOutputFrames = 1536;   // frames per sync frame
  static constexpr uint32_t kMaxOutputChannels = 6; // 3/2 with the LFE

  // `sink` receives the output; `transform` (not null) is the inverse
  // transform object chosen for this processor; `store` is the settings
  // store, or null to run on the defaults. None of them is owned; all must
  // outlive the decoder. Reads the six AC-3 settings (writing each back) and
  // builds the tables.
  CAc3Decoder(IPcmSink* sink, CInverseTransform* transform, CSettingsStore* store);
  ~CAc3Decoder() override;

  // Consumes all `length` bytes and returns `length`, or returns 0 when it
  // stopped because Interrupt was called while it was inside the sink (the
  // rest of the input is dropped). A partial frame is kept for the next call.
  uint32_t Decode(const uint8_t* data, uint32_t length) override;

  // Sets the interrupted flag and yields once; the argument is not used.
  void Interrupt(bool discontinuity) override;

  // Sets the interrupted flag (the next Decode clears it), yields once, clears
  // the overlap history and the coefficient arrays, and returns to searching
  // for a syncword. The output buffer, a partly collected frame's bytes and
  // the settings stay.
  void Reset() override;

  // Reads the six settings again (the filter calls it when it leaves the
  // stopped state, then calls Reset).
  void LoadSettings();
  // Takes settings read elsewhere (the filter reads them when streaming
  // starts and hands them over on the streaming thread).
  void UseSettings(const Ac3Settings& given) { settings = given; }
  const Ac3Settings& Settings() const { return settings; }

  // Sync frames delivered since construction, and how many of them were
  // concealed (bad CRC or a failed check).
  uint64_t FramesDelivered() const { return framesDelivered; }
  uint64_t FramesConcealed() const { return framesConcealed; }
  // The error flags of the last frame run (Ac3Error bits; 0 when it decoded).
  uint32_t LastErrorFlags() const { return errorFlags; }

  // The kernel table, filled at construction for this processor
  // (Ac3HostKernels). UseKernels replaces it (tests and benchmarks force a
  // set with it); call it before the first Decode or right after Reset.
  const Ac3Kernels& Kernels() const { return kernels; }
  void UseKernels(const Ac3Kernels& table);

 private:
  void StartFrame();
  void Collect(const uint8_t* p, uint32_t n);
  bool FinishFrame();
  void RunFrame();
  void DecodeBlock(uint32_t block);
  void TransformChannels(const Ac3MixPlan& plan);
  void ActiveBins(uint16_t* active) const;
  void ChooseOutput();
  void DecodeBlockUnmixed(uint32_t block, const uint16_t* active);
  void DeliverOutput();
  void Conceal();
  void ClearWork(uint32_t floats);

  CInverseTransform* const transform;  // not owned
  Ac3Kernels kernels;
  CSettingsStore* const store;         // not owned
  Ac3Settings settings;

  // Sync search and frame collection.
  CBitReader frame;
  CAc3FrameCrc crc;
  CSyncMatcher sync{kAc3SyncWord >> 8, kAc3SyncWord & 0xFF};
  bool searching = true;
  uint32_t remaining = 0;
  uint16_t frameWords = 0;
  uint32_t sampleRate = 0;
  uint8_t sampleRateCode = 0;
  uint32_t errorFlags = 0;
  uint64_t framesDelivered = 0;
  uint64_t framesConcealed = 0;

  // Parse and decode state.
  Ac3Bsi bsi;
  Ac3BlockParams params;
  Ac3ExpDeltaTable expDeltas;
  CAc3MantissaReader mantissas;
  CAc3MixPlanner planner;
  Ac3BlockContext context;
  alignas(16) Ac3Spectrum spectrum;
  alignas(16) float work[kAc3MaxChannels][512];  // coefficients in, time values out
  alignas(16) float cplCoefs[kAc3Bins];
  alignas(16) float lfeCoefs[kAc3Bins];
  alignas(16) float lfeWork[512];
  // Overlap history and windowed output: in stereo rows 0 and 1 (left and
  // right); unmixed by A/52 channel index, the LFE in row kAc3LfeSource.
  alignas(16) float delay[kMaxOutputChannels][kAc3Bins];
  alignas(16) float windowed[kMaxOutputChannels][kAc3Bins];
  // Little-endian frames: stereo, or `layout` when `unmixed`.
  alignas(16) int16_t output[kMaxOutputChannels * kOutputFrames];
  bool unmixed = false;
  PcmLayout layout = kStereoLayout;
  uint8_t sources[kMaxOutputChannels] = {};  // per output channel of `layout`
};
