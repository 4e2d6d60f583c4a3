#include "tools/decode_run.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "settings/decoder_settings.h"
#include "decoders/pcm_spdif/lpcm_decoder.h"
#include "tools/config_command.h"
#include "tools/decoder_choice.h"
#include "tools/exit_codes.h"
#include "tools/decoder_module.h"
#include "tools/graph_target.h"
#include "tools/input_file.h"
#include "tools/output_series.h"
#include "tools/program_stream.h"
#include "tools/platform_io.h"
#include "tools/progress.h"
#include "tools/stream_detect.h"
#include "tools/stream_follow.h"
#include "tools/run_settings.h"
#include "tools/stream_info.h"
#include "tools/wav_writer.h"

namespace {

constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kDescribeBytes = 8 * 1024;  // elementary bytes kept for the summary's description

StreamKind KindOfAudioId(uint8_t id) {
  if (IsAc3SubStream(id)) return StreamKind::kAc3;
  if (IsDtsSubStream(id)) return StreamKind::kDts;
  if (IsLpcmSubStream(id)) return StreamKind::kLpcm;
  return StreamKind::kMpegAudio;
}

std::string Hex(uint32_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(id));
  return text;
}

class CDecodeRun {
 public:
  CDecodeRun(const Options& options, CSettingsStore* store, const RunContext& context)
      : options(options),
        store(store),
        context(context),
        output(options.output, options.input, context.messages),
        sink(output.Sink()),
        progress(context.messages, context.progress, options.input == "-" ? "standard input" : options.input),
        target(context.target ? context.target : &graph) {}

  int Run();

 private:
  int Fail(int code, const std::string& message);
  bool StopRequested() const { return context.stop && *context.stop; }
  int FailStopped();
  std::string CheckPaths() const;
  bool ReadPrefix();
  void LoadOutputSettings();
  bool Start(StreamKind streamKind, bool inProgramStream, const uint8_t* head, size_t headBytes);
  std::string UndecodedFormatMessage(const uint8_t* head, size_t headBytes) const;
  bool OpenOutput();
  void SendPacket(const AudioPacket& packet);
  int GraphFailure();
  void FeedElementary(const uint8_t* data, size_t n);
  void FeedChunk(const uint8_t* data, size_t n);
  int FeedAndCheck(const uint8_t* data, size_t n);
  void OnPacket(const AudioPacket& packet);
  int Finish();
  std::string NoStreamMessage() const;
  std::string NothingDecodedMessage() const;
  void PrintSummary();
  std::string LpcmNotes() const;
  // What the summary counts: units delivered, and those of them concealed.
  uint64_t Units() const { return sink.Frames() / choice.framesPerUnit; }
  uint64_t Concealed() const { return target->FramesConcealed(); }
  std::string OutputNames() const;
  void WarnIfStreamChanged();
  bool CheckWaveSize();
  bool StreamThroughout() const;

  const Options& options;
  CSettingsStore* store;
  const RunContext& context;
  CInputFile input;
  COutputSeries output;
  CFileSink& sink;
  CProgress progress;
  CGraphTarget graph;
  IStreamTarget* target;                     // the graph, or the caller's
  uint64_t damagedSeen = 0;                  // damaged packets when the last packet was sent
  bool decoderStarted = false;
  DecoderChoice choice = {};
  std::unique_ptr<CProgramStreamDemuxer> demuxer;
  std::unique_ptr<CStreamFollower> follower;  // elementary AC-3, DTS or MPEG audio
  StreamKind kind = StreamKind::kUnknown;   // the input's kind
  StreamKind decoded = StreamKind::kUnknown;  // the elementary stream's kind
  int selected = -1;                         // program stream: the audio stream chosen
  bool audioSeen[256] = {};
  bool stopped = false;                      // Start failed; `failure` holds why
  int failure = kExitOk;
  std::string failureMessage;
  bool sizeChecked = false;                  // the WAV size projected once
  bool spdifEnabled = false;
  bool spdifOnly = false;
  uint64_t undecodedBytes = 0;               // LPCM: trailing bytes short of a sample group
  int64_t bytesRead = 0;
  std::vector<uint8_t> prefix;
  std::vector<uint8_t> described;
};

int CDecodeRun::Fail(int code, const std::string& message) {
  progress.End();
  output.Abandon();
  std::fprintf(context.messages, "brellan-decode: %s\n", message.c_str());
  if (code == kExitUsage) std::fputs(ShortUsageText(), context.messages);
  return code;
}

int CDecodeRun::FailStopped() {
  const int signal = *context.stop;
#ifdef SIGPIPE
  // A reader that went away (head, a player closed) ends the run as the
  // signal would, with a word of why.
  if (signal == SIGPIPE) return Fail(ExitStatusForSignal(signal), "stopped: the output's reader closed the pipe");
#endif
  return Fail(ExitStatusForSignal(signal), output.IsStdout() ? "interrupted; what went to standard output is incomplete"
                                                             : "interrupted; no output written");
}

// OUTPUT must be a file that can be replaced without losing INPUT.
std::string CDecodeRun::CheckPaths() const {
  if (options.output.empty()) return "OUTPUT is empty; name a file, or '-' for standard output";
  if (options.output != "-" && IsDirectory(options.output))
    return "OUTPUT '" + options.output + "' is a directory; name a file in it";
  if (SameRegularFile(options.input, options.output)) return "OUTPUT is the same file as INPUT";
  return "";
}

bool CDecodeRun::ReadPrefix() {
  prefix.resize(kDetectWindow);
  prefix.resize(input.Read(prefix.data(), prefix.size()));
  bytesRead = static_cast<int64_t>(prefix.size());
  return !input.Failed();
}

// The output pin's load (see LoadSettingsForDecode).
void CDecodeRun::LoadOutputSettings() {
  if (!store) return;
  const OutputPinSettings loaded = LoadSettingsForDecode(store, context.settingsLocation, context.messages);
  spdifEnabled = loaded.spdifEnabled;
  spdifOnly = loaded.spdifOnly;
}

// MPEG audio of a format the decoder does not decode is refused before any
// output is opened, by the format of the stream's first frame in
// head[0, headBytes); empty when the stream may be decoded.
std::string CDecodeRun::UndecodedFormatMessage(const uint8_t* head, size_t headBytes) const {
  const size_t at = FindStreamStart(StreamKind::kMpegAudio, head, headBytes);
  if (at + kMpegSyncHeaderBytes > headBytes) return "";
  const std::string format = UndecodedMpegFormat(head + at);
  if (format.empty()) return "";
  const std::string what = demuxer ? "stream " + Hex(static_cast<uint32_t>(selected)) + " of '" + input.DisplayName() + "'"
                                   : "'" + input.DisplayName() + "'";
  return what + " is " + format + ", which this decoder does not decode (it decodes MPEG-1 Layer II at 32, 44.1 "
                "or 48 kHz); convert it to that first";
}

// Picks the decoder and opens the output; head[0, headBytes) is the start
// of the stream. On failure records why.
bool CDecodeRun::Start(StreamKind streamKind, bool inProgramStream, const uint8_t* head, size_t headBytes) {
  decoded = streamKind;
  if (streamKind == StreamKind::kMpegAudio) {
    failureMessage = UndecodedFormatMessage(head, headBytes);
    if (!failureMessage.empty()) {
      failure = kExitFailure;
      stopped = true;
      return false;
    }
  }
  const bool passthrough = spdifEnabled || options.spdif;
  choice = DescribeDecoderChoice(streamKind, passthrough);
  const std::string name = "'" + input.DisplayName() + "'";
  if (choice.unavailable) {
    failure = kExitFailure;
    failureMessage = name + ": " + choice.unavailable;
  } else if (choice.pcm && spdifEnabled && spdifOnly) {
    failure = kExitFailure;
    failureMessage = name + ": " + StreamKindName(streamKind) +
                     " gives PCM, which the settings refuse (AC3SPDIFEnabled=1 with SPDIFoutOnly=1); "
                     "add --set SPDIFoutOnly=0";
  } else if (OpenOutput() &&
             target->Start({streamKind, inProgramStream ? selected : -1, passthrough, &output, store}, &failureMessage)) {
    if (!inProgramStream && streamKind != StreamKind::kLpcm) follower.reset(new CStreamFollower(streamKind));
    decoderStarted = true;
    return true;
  }
  failure = kExitFailure;
  stopped = true;
  return false;
}

bool CDecodeRun::OpenOutput() {
  if (output.Open(&failureMessage)) return true;
  failure = kExitFailure;
  return false;
}

// A packet of the chosen stream, marked a gap when damaged packets were
// dropped since the last one.
void CDecodeRun::SendPacket(const AudioPacket& packet) {
  if (described.size() < kDescribeBytes)
    described.insert(described.end(), packet.payload,
                     packet.payload + std::min<size_t>(packet.payloadLength, kDescribeBytes - described.size()));
  const bool gap = demuxer->Counts().damagedPackets != damagedSeen;
  damagedSeen = demuxer->Counts().damagedPackets;
  target->SendPacket(packet, gap);
}

void CDecodeRun::FeedElementary(const uint8_t* data, size_t n) {
  if (described.size() < kDescribeBytes)
    described.insert(described.end(), data, data + std::min(n, kDescribeBytes - described.size()));
  if (follower) follower->Feed(data, n);
  target->SendElementary(data, n);
}

void CDecodeRun::OnPacket(const AudioPacket& packet) {
  audioSeen[packet.audioId] = true;
  if (stopped) return;
  if (selected < 0) {
    if (options.streamId >= 0 && packet.audioId != options.streamId) return;
    selected = packet.audioId;
    if (!Start(KindOfAudioId(packet.audioId), true, packet.payload, packet.payloadLength)) return;
  }
  if (packet.audioId != selected) return;
  SendPacket(packet);
}

void CDecodeRun::FeedChunk(const uint8_t* data, size_t n) {
  if (demuxer) {
    demuxer->Feed(data, n, [this](const AudioPacket& packet) { OnPacket(packet); });
  } else {
    FeedElementary(data, n);
  }
}

std::string CDecodeRun::NoStreamMessage() const {
  std::string found;
  for (int id = 0; id < 256; ++id)
    if (audioSeen[id]) found += (found.empty() ? "" : ", ") + Hex(static_cast<uint32_t>(id));
  const std::string name = "'" + input.DisplayName() + "'";
  if (found.empty())
    return "no audio stream found in program stream " + name +
           "; it holds no AC-3, DTS, LPCM or MPEG audio packets (if it is not a program stream, leave out "
           "--type ps or name its kind)";
  return "no audio stream " + Hex(static_cast<uint32_t>(options.streamId)) + " in " + name +
         " (its audio streams: " + found + "); use --stream to pick one";
}

// The input gave the decoder nothing it takes: a kind forced wrongly, or a
// stream cut short, damaged or of a form the decoder refuses.
std::string CDecodeRun::NothingDecodedMessage() const {
  const std::string kindName = StreamKindName(decoded);
  const std::string advice = options.forcedKind != StreamKind::kUnknown
                                 ? "check that it holds " + kindName + ", or leave out --type to have its kind detected"
                                 : "check that the file is complete and undamaged";
  return "nothing could be decoded from '" + input.DisplayName() + "': no complete " + kindName + " frame found; " +
         advice;
}

int CDecodeRun::Finish() {
  if (demuxer) demuxer->Finish();
  if (!decoderStarted) return Fail(kExitFailure, NoStreamMessage());
  // End of stream: the decoder hands over what it holds. An incomplete
  // sample group at the end cannot be decoded; the summary says so.
  target->Finish();
  if (StopRequested()) return FailStopped();
  undecodedBytes = target->UndecodedLpcmBytes();
  if (output.Failed()) return Fail(kExitFailure, output.Error());
  if (target->DtsWithoutSpdif() || target->SendResult() != S_OK) return GraphFailure();
  // Concealed frames are silence standing in for frames that failed their
  // checks: a run that has only those decoded nothing.
  if (!sink.Started() || Units() <= Concealed()) return Fail(kExitFailure, NothingDecodedMessage());
  std::string reason;
  if (!output.Commit(&reason)) return Fail(kExitFailure, reason);
  PrintSummary();
  WarnIfStreamChanged();
  return kExitOk;
}

// What the graph reported instead of finishing the stream.
int CDecodeRun::GraphFailure() {
  const std::string name = "'" + input.DisplayName() + "'";
  if (target->DtsWithoutSpdif()) return Fail(kExitFailure, name + ": this stream is DTS: decode it with --spdif");
  return Fail(kExitFailure, "the decoder filter stopped taking " + name + " (" + HexResult(target->SendResult()) + ")");
}

std::string CDecodeRun::OutputNames() const {
  if (output.IsStdout()) return "standard output";
  std::string names;
  for (const std::string& name : output.Names()) names += (names.empty() ? "" : ", ") + name;
  return names;
}

// A file that goes on with a stream of another kind (two files put
// together) is decoded up to the change only; the user hears of the rest.
void CDecodeRun::WarnIfStreamChanged() {
  if (!follower) return;
  uint64_t end = 0;
  const StreamKind after = follower->Finish(&end);
  if (after == StreamKind::kUnknown) return;
  std::fprintf(context.messages,
               "brellan-decode: warning: '%s' stopped at byte %llu: the data is no longer %s (%s follows, "
               "which was not decoded; decode that part on its own)\n",
               input.DisplayName().c_str(), static_cast<unsigned long long>(end), StreamKindName(decoded),
               StreamKindName(after));
}

// LPCM is written as 48 kHz stereo: what the stream had beyond that.
std::string CDecodeRun::LpcmNotes() const {
  if (decoded != StreamKind::kLpcm || !demuxer || described.size() < 2) return "";
  const LpcmFormat format = LpcmFormatFromHeader(described[1]);
  std::string notes;
  if (format.rate == 96000) notes += " at 48 kHz (every second sample pair dropped)";
  if (format.rate > 96000) notes += " at 48 kHz (samples not converted: it plays slower)";
  if (format.channels > 2 && sink.Layout() == kStereoLayout)
    notes += " (" + std::to_string(format.channels) + " channels mixed down)";
  return notes;
}

void CDecodeRun::PrintSummary() {
  progress.End();
  std::string what = DescribeStream(decoded, described.data(), described.size(),
                                    decoded == StreamKind::kLpcm && !demuxer);
  if (demuxer) what = "program stream, stream " + Hex(static_cast<uint32_t>(selected)) + ": " + what;
  const uint64_t units = Units();
  const uint64_t concealed = Concealed();
  std::string extra;
  if (demuxer && demuxer->Counts().damagedPackets > 0)
    extra += ", " + std::to_string(demuxer->Counts().damagedPackets) + " damaged packets skipped";
  if (undecodedBytes > 0)
    extra += ", " + std::to_string(undecodedBytes) + " trailing bytes short of a whole sample group not decoded";
  // With --channels stream the output has the stream's channels.
  std::string action = choice.action;
  if (sink.Layout() != kStereoLayout)
    action = "decoded to 16-bit PCM with its " + std::to_string(sink.Layout().channels) + " channels";
  std::fprintf(context.messages, "%s: %s %s%s: %.2f s, %llu %s, %llu concealed%s -> %s\n",
               input.DisplayName().c_str(), what.c_str(), action.c_str(), LpcmNotes().c_str(), sink.Seconds(),
               static_cast<unsigned long long>(units), choice.unitName, static_cast<unsigned long long>(concealed),
               extra.c_str(), OutputNames().c_str());
}

// Feeds one piece of input. Returns -1 to go on, or the exit status when the
// run has to stop (a failure already reported).
int CDecodeRun::FeedAndCheck(const uint8_t* data, size_t n) {
  FeedChunk(data, n);
  if (stopped) return Fail(failure, failureMessage);
  // A signal first: a closed pipe also fails the write that raised it.
  if (StopRequested()) return FailStopped();
  if (output.Failed()) return Finish();  // reports the write error
  if (target->SendResult() != S_OK) return Finish();
  if (!CheckWaveSize()) return Fail(kExitFailure, failureMessage);
  progress.Update(sink.Seconds(), bytesRead, input.Size());
  return -1;
}

// Once the first input chunk has given output, the output that the whole
// input will give is projected from it. A WAV file that would pass its 4 GB
// limit is refused at once when the input holds the stream throughout (the
// projection then stands), and announced at the start otherwise, rather than
// found at the limit, hours on. False with the refusal in failureMessage.
bool CDecodeRun::CheckWaveSize() {
  if (sizeChecked || !sink.Started() || !EndsWithWav(options.output) || output.IsStdout()) return true;
  sizeChecked = true;
  // A streamed WAV header counts nothing: such a file has no limit.
  if (!output.IsSeekable() || input.Size() <= 0 || bytesRead <= 0) return true;
  const double projected = static_cast<double>(sink.Frames()) * 4 * static_cast<double>(input.Size()) / bytesRead;
  if (projected <= static_cast<double>(kWavMaxDataBytes)) return true;
  char size[32];
  std::snprintf(size, sizeof size, "%.1f GB", projected / 1e9);
  const std::string advice =
      "past the 4 GB limit of a WAV file; write raw output instead (an OUTPUT not ending in .wav, such as out.raw, "
      "or '-' for standard output)";
  if (StreamThroughout()) {
    failureMessage = "'" + options.output + "' would come to about " + size + ", " + advice;
    return false;
  }
  std::fprintf(context.messages, "brellan-decode: warning: '%s' will come to about %s, %s; the run will fail there\n",
               options.output.c_str(), size, advice.c_str());
  return true;
}

// Whether the input holds its stream all the way: the kind found at its
// start is found again a quarter, half and three quarters of the way in and
// at its end. Bare LPCM has no frames to find: every byte of it is audio.
bool CDecodeRun::StreamThroughout() const {
  if (kind == StreamKind::kLpcm) return true;
  std::vector<uint8_t> window(kDetectWindow);
  const int64_t size = input.Size();
  for (const int64_t at : {size / 4, size / 2, size / 4 * 3, size - static_cast<int64_t>(kDetectWindow)}) {
    const size_t n = input.ReadAt(std::max<int64_t>(at, 0), window.data(), window.size());
    if (DetectStreamKind(window.data(), n) != kind) return false;
  }
  return true;
}

int CDecodeRun::Run() {
  const std::string pathError = CheckPaths();
  if (!pathError.empty()) return Fail(kExitUsage, pathError);
  std::string reason;
  // A signal while opening (a FIFO without a writer) or reading (an empty
  // pipe) breaks off the call: that is the interruption, not a read error.
  // A request that came before the open (which may wait, for a FIFO
  // without a writer) would find no call to break off.
  if (StopRequested()) return FailStopped();
  if (!input.Open(options.input, &reason)) {
    if (StopRequested()) return FailStopped();
    return Fail(kExitFailure, "cannot open '" + options.input + "': " + reason);
  }
  if (!ReadPrefix()) {
    if (StopRequested()) return FailStopped();
    return Fail(kExitFailure, "cannot read '" + input.DisplayName() + "': " + input.Error());
  }
  if (StopRequested()) return FailStopped();
  if (prefix.empty()) return Fail(kExitFailure, "'" + input.DisplayName() + "' is empty; there is nothing to decode");
  kind = options.forcedKind != StreamKind::kUnknown ? options.forcedKind
                                                     : DetectStreamKind(prefix.data(), prefix.size());
  if (kind == StreamKind::kUnknown)
    return Fail(kExitFailure, "no AC-3, DTS, MPEG audio, LPCM or program stream found in '" +
                                  input.DisplayName() + "'; use --type to force one");
  if (options.streamId >= 0 && kind != StreamKind::kProgramStream)
    return Fail(kExitUsage, "--stream applies to program streams; '" + input.DisplayName() + "' is " +
                                StreamKindName(kind) + " (use --type ps to read it as one)");
  LoadOutputSettings();
  if (kind == StreamKind::kProgramStream) {
    demuxer.reset(new CProgramStreamDemuxer());
  } else if (!Start(kind, false, prefix.data(), prefix.size())) {
    return Fail(failure, failureMessage);
  }
  int status = FeedAndCheck(prefix.data(), prefix.size());
  std::vector<uint8_t> chunk(kChunkBytes);
  for (size_t n; status < 0 && (n = input.Read(chunk.data(), chunk.size())) > 0;) {
    bytesRead += static_cast<int64_t>(n);
    status = FeedAndCheck(chunk.data(), n);
  }
  if (status >= 0) return status;
  if (StopRequested()) return FailStopped();
  if (input.Failed()) return Fail(kExitFailure, "cannot read '" + input.DisplayName() + "': " + input.Error());
  return Finish();
}

}  // namespace

int RunDecode(const Options& options, CSettingsStore* store, const RunContext& context) {
  CDecodeRun run(options, store, context);
  return run.Run();
}
