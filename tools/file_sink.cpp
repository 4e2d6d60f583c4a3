#include "tools/file_sink.h"

CFileSink::CFileSink(IAudioWriter* writer, bool labelled, std::FILE* warnings, const std::string& outputName)
    : writer(writer),
      labelled(labelled),
      warnings(warnings),
      outputName(outputName),
      rate(kDefaultRate),
      headerRate(0),
      started(false),
      writerBegun(false),
      failed(false),
      warnedRate(false),
      passthrough(false),
      surroundCompatible(false),
      frames(0),
      deliveries(0),
      seconds(0) {}

void CFileSink::SetSampleRate(uint32_t hz) {
  if (hz < 32000 || hz > 48000 || hz % 100 != 0) return;
  rate = hz;
  if (writerBegun && labelled && hz != headerRate && !warnedRate) {
    warnedRate = true;
    std::fprintf(warnings,
                 "brellan-decode: warning: the sample rate changes from %u to %u Hz mid-stream; "
                 "'%s' keeps %u Hz in its header (write raw output to keep every part's rate)\n",
                 static_cast<unsigned>(headerRate), static_cast<unsigned>(hz), outputName.c_str(),
                 static_cast<unsigned>(headerRate));
  }
}

void CFileSink::Deliver(const void* data, uint32_t count, bool isPassthrough) {
  Write(data, count, isPassthrough, kStereoLayout);
}

void CFileSink::DeliverLayout(const void* data, uint32_t count, const PcmLayout& frameLayout) {
  Write(data, count, false, frameLayout);
}

void CFileSink::Write(const void* data, uint32_t count, bool isPassthrough, const PcmLayout& frameLayout) {
  if (failed) return;
  if (!writerBegun) {
    started = true;
    writerBegun = true;
    headerRate = rate;
    if (writer) writer->SetLayout(frameLayout);
    if (!writer || !writer->Begin(rate)) {
      failed = true;
      return;
    }
  }
  layout = frameLayout;
  if (!writer->Write(data, static_cast<size_t>(count) * PcmFrameBytes(frameLayout))) {
    failed = true;
    return;
  }
  passthrough = isPassthrough;
  frames += count;
  ++deliveries;
  seconds += static_cast<double>(count) / rate;
}
