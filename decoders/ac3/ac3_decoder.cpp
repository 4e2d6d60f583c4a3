#include "decoders/ac3/ac3_decoder.h"

#include <cstring>

#include "decoders/ac3/ac3_bsi.h"
#include "decoders/ac3/ac3_concealment.h"
#include "decoders/ac3/ac3_coupling.h"
#include "decoders/ac3/ac3_downmix.h"
#include "decoders/ac3/ac3_dynamic_range.h"
#include "decoders/ac3/ac3_output.h"
#include "decoders/ac3/ac3_rematrix.h"
#include "decoders/ac3/inverse_transform.h"
#include "decoders/common/ac3_sync.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The output buffer is delivered as host-order 16-bit values: little-endian hosts only."
#endif

namespace {

constexpr uint32_t kHeaderBytes = CSyncMatcher::kHeaderBytes;
constexpr uint32_t kBsiStartBit = 40;  // after syncword, crc1, fscod, frmsizecod
constexpr uint32_t kTimeValues = 512;

}  // namespace

CAc3Decoder::CAc3Decoder(IPcmSink* sink, CInverseTransform* transform, CSettingsStore* settingsStore)
    : CStreamDecoder(sink),
      transform(transform),
      kernels(Ac3HostKernels()),
      store(settingsStore),
      frame(kFrameCapacity) {
  InitInverseTransformTables();
  Ac3Gains();
  BuildAc3ExpDeltaTable(expDeltas);
  std::memset(&bsi, 0, sizeof bsi);
  std::memset(&params, 0, sizeof params);
  std::memset(&spectrum, 0, sizeof spectrum);
  std::memset(work, 0, sizeof work);
  std::memset(cplCoefs, 0, sizeof cplCoefs);
  std::memset(lfeCoefs, 0, sizeof lfeCoefs);
  std::memset(lfeWork, 0, sizeof lfeWork);
  std::memset(delay, 0, sizeof delay);
  std::memset(windowed, 0, sizeof windowed);
  std::memset(output, 0, sizeof output);
  ResetAc3FrameDefaults(params);
  context.bits = &frame;
  context.bsi = &bsi;
  context.params = &params;
  context.spectrum = &spectrum;
  context.mantissas = &mantissas;
  context.expDeltas = &expDeltas;
  for (uint32_t ch = 0; ch < kAc3MaxChannels; ++ch) context.channels[ch] = work[ch];
  context.cplCoefs = cplCoefs;
  context.lfeCoefs = lfeCoefs;
  context.sampleRateCode = 0;
  LoadSettings();
}

CAc3Decoder::~CAc3Decoder() {}

void CAc3Decoder::LoadSettings() { LoadAc3Settings(store, settings); }

// --- Sync search and frame collection (A/52 section 5.3.1) ---

uint32_t CAc3Decoder::Decode(const uint8_t* data, uint32_t length) {
  ClearInterrupted();
  const uint8_t* p = data;
  const uint8_t* const end = data + length;
  if (searching && sync.Held() == 0) p = sync.SkipToSyncByte(p, end);
  while (p < end) {
    if (IsInterrupted()) return 0;
    if (searching) {
      p = sync.Step(p, end);
      if (sync.Complete()) StartFrame();
      continue;
    }
    const uint32_t available = static_cast<uint32_t>(end - p);
    if (available < remaining) {
      Collect(p, available);
      remaining -= available;
      return length;
    }
    Collect(p, remaining);
    p += remaining;
    remaining = 0;
    searching = true;
    sync.Clear();
    if (!FinishFrame()) return 0;
    if (p < end && *p != sync.FirstSyncByte()) p = sync.SkipToSyncByte(p, end);
  }
  return length;
}

// The 8 header bytes are complete: check the sync information and start
// collecting the frame, or drop the header and search on.
void CAc3Decoder::StartFrame() {
  const uint8_t* header = sync.Header();
  frame.Reset();
  frame.Append(header, kHeaderBytes);
  sync.Clear();
  const Ac3SyncInfo info = ParseAc3SyncInfo(header);
  if (!info.valid) return;
  frameWords = static_cast<uint16_t>(info.frameBytes / 2);
  remaining = info.frameBytes - kHeaderBytes;
  sampleRate = info.sampleRate;
  sampleRateCode = static_cast<uint8_t>(info.sampleRateCode);
  crc.Begin(frameWords);
  crc.Feed(header + 2, kHeaderBytes - 2);
  searching = false;
}

void CAc3Decoder::Collect(const uint8_t* p, uint32_t n) {
  frame.Append(p, n);
  crc.Feed(p, n);
}

// --- One frame ---

// Decodes or conceals the collected frame and delivers it. False when
// Interrupt arrived meanwhile (Decode then returns 0).
bool CAc3Decoder::FinishFrame() {
  frame.PadToEightBytes();
  errorFlags = crc.Passed() ? 0u : static_cast<uint32_t>(kAc3ErrCrc);
  if (errorFlags == 0) RunFrame();
  if (IsInterrupted()) return false;
  if (errorFlags != 0) Conceal();
  sink->SetSurroundCompatible(settings.surroundCompatible);
  sink->SetSampleRate(sampleRate);
  DeliverOutput();
  ++framesDelivered;
  if (IsInterrupted()) return false;
  frame.Reset();
  return true;
}

// BSI, then the six blocks; stops at the first block that fails.
void CAc3Decoder::RunFrame() {
  ResetAc3FrameDefaults(params);
  frame.SetBitPosition(kBsiStartBit);
  ParseAc3Bsi(frame, bsi);
  ChooseOutput();
  context.sampleRateCode = sampleRateCode;
  for (uint32_t block = 0; block < kAc3Blocks; ++block) {
    if (!ParseAc3AudioBlock(context, block, errorFlags)) return;
    DecodeBlock(block);
  }
}

// Everything after the parse for one block (A/52 sections 7.4 to 7.9).
void CAc3Decoder::DecodeBlock(uint32_t block) {
  float* channels[kAc3MaxChannels] = {work[0], work[1], work[2], work[3], work[4]};
  Ac3Decouple(params.cpl, bsi.nfchans, cplCoefs, channels, kernels);
  if (bsi.acmod == 2) Ac3Rematrix(params.rematflg, params.cpl.inUse, params.cpl.beginFreq, work[0], work[1], kernels);
  uint16_t active[kAc3MaxChannels];
  ActiveBins(active);
  if (unmixed) {
    DecodeBlockUnmixed(block, active);
    return;
  }
  const bool normalise = !(settings.compressionMode == 2 || (settings.compressionMode == 3 && bsi.compre));
  const Ac3MixPlan& plan = planner.Plan(bsi, params.blksw, settings.surroundCompatible, normalise);
  Ac3MixFrequencyAndGain(plan, bsi.nfchans, Ac3BlockGain(settings, bsi, params.dynrng), channels, active, kernels);
  TransformChannels(plan);
  Ac3MixTime(plan, channels, kernels);
  if (bsi.lfeon && settings.enableLfe) Ac3MixLfe(plan, lfeWork, channels, kernels);
  Ac3WindowAndConvertBlock(work[plan.leftSource], work[plan.rightSource], delay[0], delay[1], plan.leftGain,
                           plan.rightGain, output + 2 * kAc3Bins * block, kernels);
}

// Per channel, the bin from which its coefficients are zero: the mix and the
// gain skip those bins.
void CAc3Decoder::ActiveBins(uint16_t* active) const {
  for (uint32_t ch = 0; ch < kAc3MaxChannels; ++ch) {
    active[ch] = (params.cpl.inUse && params.cpl.channel[ch]) ? params.cpl.endBin : params.endBin[ch];
  }
  // Rematrixing writes both channels up to the wider one's end bin.
  if (bsi.acmod == 2) active[0] = active[1] = active[0] > active[1] ? active[0] : active[1];
}

// --- Output: stereo or the stream's channels ---

// Asks the sink whether this frame's channels may go out unmixed. A change
// of form drops the overlap history, which belonged to the other signals.
void CAc3Decoder::ChooseOutput() {
  uint8_t frameSources[kMaxOutputChannels];
  const PcmLayout frameLayout = Ac3OutputLayout(bsi.acmod, bsi.lfeon != 0, frameSources);
  const bool wanted = sink->TakesLayout(frameLayout);
  if (wanted != unmixed) std::memset(delay, 0, sizeof delay);
  unmixed = wanted;
  if (!unmixed) return;
  layout = frameLayout;
  std::memcpy(sources, frameSources, sizeof sources);
}

// Every channel on its own: the block's gain, the transform, the window and
// overlap of each, the LFE (no gain) among them, then the conversion in the
// layout's order.
void CAc3Decoder::DecodeBlockUnmixed(uint32_t block, const uint16_t* active) {
  const float g = Ac3BlockGain(settings, bsi, params.dynrng);
  const bool scale = Ac3GainMatters(g);
  for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) {
    if (scale) Ac3ApplyGain(work[ch], active[ch] < kAc3Bins ? active[ch] : kAc3Bins, g, kernels);
    transform->Transform(work[ch], work[ch], params.blksw[ch]);
    kernels.windowOverlap(work[ch], delay[ch], windowed[ch]);
  }
  if (bsi.lfeon) {
    transform->Transform(lfeCoefs, lfeWork, false);
    kernels.windowOverlap(lfeWork, delay[kAc3LfeSource], windowed[kAc3LfeSource]);
  }
  const float* signals[kMaxOutputChannels];
  for (uint32_t c = 0; c < layout.channels; ++c) signals[c] = windowed[sources[c]];
  Ac3ConvertChannels(signals, layout.channels, output + layout.channels * kAc3Bins * block);
}

void CAc3Decoder::DeliverOutput() {
  if (unmixed) {
    sink->DeliverLayout(output, kOutputFrames, layout);
  } else {
    sink->Deliver(output, kOutputFrames, false);
  }
}

// The inverse transform of every channel that was not folded, and of the
// LFE when it is mixed.
void CAc3Decoder::TransformChannels(const Ac3MixPlan& plan) {
  for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) {
    if (!plan.folded[ch]) transform->Transform(work[ch], work[ch], params.blksw[ch]);
  }
  if (bsi.lfeon && settings.enableLfe) transform->Transform(lfeCoefs, lfeWork, false);
}

// In stereo the noise overwrites the output buffer's first 1500 frames; in
// the stream's layout each channel takes the left or right noise value of
// the stereo fill drawn from the buffer's start, alternately.
void CAc3Decoder::Conceal() {
  if (!unmixed) {
    Ac3ConcealOutput(output);
  } else {
    int16_t noise[2 * kOutputFrames];
    std::memcpy(noise, output, sizeof noise);
    Ac3ConcealOutput(noise);
    const uint32_t n = layout.channels;
    for (uint32_t f = 0; f < kAc3ConcealedValues / 2; ++f)
      for (uint32_t c = 0; c < n; ++c) output[f * n + c] = noise[2 * f + (c & 1)];
  }
  ClearWork(kTimeValues);
  ++framesConcealed;
}

// Zeroes the first `floats` values of the five channel arrays and the LFE's
// transform output.
void CAc3Decoder::ClearWork(uint32_t floats) {
  for (uint32_t ch = 0; ch < kAc3MaxChannels; ++ch) std::memset(work[ch], 0, floats * sizeof(float));
  std::memset(lfeWork, 0, floats * sizeof(float));
}

// --- Interrupt and Reset ---

void CAc3Decoder::Interrupt(bool discontinuity) {
  (void)discontinuity;
  SetInterrupted();
  YieldOnce();
}

void CAc3Decoder::UseKernels(const Ac3Kernels& table) {
  kernels = table;
  mantissas.UseKernels(table);
}

void CAc3Decoder::Reset() {
  SetInterrupted();
  YieldOnce();
  std::memset(delay, 0, sizeof delay);
  ClearWork(kAc3Bins);
  std::memset(lfeCoefs, 0, sizeof lfeCoefs);
  sync.Clear();
  searching = true;
}
