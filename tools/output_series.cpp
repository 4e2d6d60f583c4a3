#include "tools/output_series.h"

#include <cstdio>
#include <filesystem>

#include "tools/platform_io.h"
#include "tools/wav_writer.h"

bool EndsWithWav(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".wav";
}

namespace {

std::string Describe(uint32_t rate, bool spdif, const PcmLayout& layout) {
  char text[96];
  if (layout == kStereoLayout) {
    std::snprintf(text, sizeof text, "%s at %u Hz", spdif ? "IEC 61937" : "PCM", static_cast<unsigned>(rate));
  } else {
    std::snprintf(text, sizeof text, "%u-channel PCM (mask 0x%X) at %u Hz", static_cast<unsigned>(layout.channels),
                  static_cast<unsigned>(layout.mask), static_cast<unsigned>(rate));
  }
  return text;
}

// Whether two part names lead to the same file (through links), so that the
// later part would be renamed over the earlier one.
bool SameTarget(const std::string& a, const std::string& b) {
  if (IsSpecialFile(a) || IsSpecialFile(b)) return false;
  std::error_code e1, e2;
  const std::filesystem::path fa = std::filesystem::weakly_canonical(FinalPath(a), e1);
  const std::filesystem::path fb = std::filesystem::weakly_canonical(FinalPath(b), e2);
  return (!e1 && !e2 && fa == fb) || SameRegularFile(a, b);
}

}  // namespace

COutputSeries::COutputSeries(const std::string& path, const std::string& input, std::FILE* messages)
    : path(path),
      input(input),
      messages(messages),
      wave(path != "-" && EndsWithWav(path)),
      sink(nullptr, wave, messages, path) {}

std::string COutputSeries::PartName(const std::string& path, int n) {
  if (n <= 1) return path;
  return path.substr(0, path.size() - 4) + "-" + std::to_string(n) + path.substr(path.size() - 4);
}

std::vector<std::string> COutputSeries::Names() const {
  std::vector<std::string> names;
  for (const auto& part : parts) names.push_back(part->name);
  return names;
}

bool COutputSeries::Open(std::string* error) { return OpenPart(error); }

// Part n is NAME-n.wav, whatever is there: a re-run replaces an earlier
// run's parts as it replaces NAME.wav, never INPUT and never a file that
// the user may not write (COutputFile refuses it).
bool COutputSeries::OpenPart(std::string* error) {
  std::unique_ptr<Part> part(new Part);
  part->name = PartName(path, static_cast<int>(parts.size()) + 1);
  if (!parts.empty() && SameRegularFile(input, part->name)) {
    *error = "the next part of the output, '" + part->name + "', is the same file as INPUT; name another OUTPUT";
    return false;
  }
  for (const auto& earlier : parts) {
    if (!SameTarget(earlier->name, part->name)) continue;
    *error = "the next part of the output, '" + part->name + "', leads to the same file as '" + earlier->name +
             "'; remove the link or name another OUTPUT";
    return false;
  }
  if (!part->file.Open(part->name, error)) return false;
  if (wave && !part->file.IsStdout()) {
    part->writer.reset(new CWavWriter(part->file.File(), part->file.IsSeekable()));
  } else {
    part->writer.reset(new CRawWriter(part->file.File()));
  }
  if (parts.empty()) {
    sink.SetWriter(part->writer.get());
  } else {
    sink.ContinueInto(part->writer.get());
  }
  parts.push_back(std::move(part));
  partStartFrames = sink.Frames();
  return true;
}

// A WAV file holds one format: when the format changes after the current
// part got data, that part is finished and the next one begins.
void COutputSeries::OnFormat(uint32_t rate, bool spdif, const PcmLayout& layout) {
  const bool changed = haveFormat && (rate != formatRate || spdif != formatSpdif || layout != formatLayout);
  const bool partHasData = sink.Frames() > partStartFrames;
  if (changed && partHasData && wave && partError.empty()) StartNextPart(rate, spdif, layout);
  haveFormat = true;
  formatRate = rate;
  formatSpdif = spdif;
  formatLayout = layout;
  sink.SetSampleRate(rate);
}

void COutputSeries::StartNextPart(uint32_t rate, bool spdif, const PcmLayout& layout) {
  Part& current = *parts.back();
  if (!current.writer->Finish()) {
    partError = "cannot write '" + current.name + "': " + current.writer->Error();
    return;
  }
  const double at = sink.Seconds();
  const std::string before = Describe(formatRate, formatSpdif, formatLayout);
  if (!OpenPart(&partError)) return;
  // Told once the parts are written: a run that fails writes none of them.
  char text[512];
  std::snprintf(text, sizeof text,
                "brellan-decode: the format changes from %s to %s at %.2f s: '%s' ends there and '%s' goes on\n",
                before.c_str(), Describe(rate, spdif, layout).c_str(), at, current.name.c_str(), parts.back()->name.c_str());
  announcements.push_back(text);
}

bool COutputSeries::OnData(const uint8_t* data, uint32_t bytes) {
  if (Failed()) return false;
  if (formatLayout == kStereoLayout) {
    sink.Deliver(data, bytes / 4, formatSpdif);
  } else {
    sink.DeliverLayout(data, bytes / PcmFrameBytes(formatLayout), formatLayout);
  }
  return !sink.Failed();
}

std::string COutputSeries::Error() const {
  if (!partError.empty()) return partError;
  if (!sink.Failed() || parts.empty()) return "";
  const Part& current = *parts.back();
  const std::string name = current.file.IsStdout() ? "standard output" : "'" + current.name + "'";
  return "cannot write " + name + ": " + current.writer->Error();
}

bool COutputSeries::Commit(std::string* error) {
  if (parts.empty()) return false;
  Part& current = *parts.back();
  const std::string name = current.file.IsStdout() ? "standard output" : "'" + current.name + "'";
  if (!current.writer->Finish()) {
    *error = "cannot write " + name + ": " + current.writer->Error();
    Abandon();
    return false;
  }
  for (auto& part : parts) {
    std::string reason;
    if (part->file.Commit(&reason)) continue;
    *error = "cannot write '" + part->name + "': " + reason;
    Abandon();
    return false;
  }
  for (const std::string& text : announcements) std::fputs(text.c_str(), messages);
  NoteLaterParts();
  return true;
}

// NAME-n.wav files beyond this run's parts are an earlier run's, left as
// they are; the user hears which, so that they are not taken for this run's.
void COutputSeries::NoteLaterParts() const {
  if (!wave || parts.empty() || parts.front()->file.IsStdout()) return;
  std::string names;
  int count = 0;
  for (int n = static_cast<int>(parts.size()) + 1;; ++n) {
    const std::string name = PartName(path, n);
    std::error_code e;
    if (!std::filesystem::exists(std::filesystem::symlink_status(name, e))) break;
    names += (names.empty() ? "'" : ", '") + name + "'";
    ++count;
  }
  if (count == 0) return;
  std::fprintf(messages, "brellan-decode: note: %s %s not written by this run and %s left as %s\n", names.c_str(),
               count == 1 ? "was" : "were", count == 1 ? "is" : "are", count == 1 ? "it was" : "they were");
}

void COutputSeries::Abandon() {
  for (auto& part : parts) part->file.Abandon();
}
