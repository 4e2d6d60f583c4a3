#pragma once
// What the filter's tests change inside a filter: decoders of their own in a
// slot, and a sink of their own for the per-sample step, to watch the calls
// the filter makes. Call while the filter is stopped.

#include "filter/audio_decoder_filter.h"
#include "filter/output_pin.h"

class CAudioDecoderFilterTestAccess {
 public:
  // Puts `decoder` in `slot` in place of the filter's own and returns the
  // one it replaces. The caller keeps ownership of what it puts in and must
  // put the filter's own back before the filter is destroyed.
  static CStreamDecoder* SwapDecoder(CAudioDecoderFilter* filter, DecoderSlot slot, CStreamDecoder* decoder) {
    CStreamDecoder* previous = filter->decoders[slot];
    filter->decoders[slot] = decoder;
    return previous;
  }
  // The sink to which the per-sample step hands start times and flushes;
  // null puts the output pin back.
  static void SetStepSink(CAudioDecoderFilter* filter, IPcmSink* sink) {
    filter->stepSink = sink ? sink : static_cast<IPcmSink*>(filter->outputPin);
  }
};
