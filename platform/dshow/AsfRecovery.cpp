#include "platform/dshow/AsfRecovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "imaging/ReplacingFile.h"
#include "imaging/WorkFiles.h"

namespace vq::dshow {

namespace {

// The name a recording gets when nothing of it could be read.
std::string CutShortName(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const size_t dot = target.find_last_of('.');
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (extension ? target.substr(0, dot) : target) + ".cut-short.asf";
}

struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputCloser {
  void operator()(AVFormatContext* c) const {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};

// How long a packet of `stream` without a duration lasts, in its time base:
// a picture one frame, a piece of sound its frame of samples.
int64_t PacketLength(const AVStream* stream) {
  const AVCodecParameters* p = stream->codecpar;
  if (p->codec_type == AVMEDIA_TYPE_VIDEO && stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
    return av_rescale_q(1, av_inv_q(stream->avg_frame_rate), stream->time_base);
  if (p->codec_type == AVMEDIA_TYPE_AUDIO && p->frame_size > 0 && p->sample_rate > 0)
    return av_rescale_q(p->frame_size, AVRational{1, p->sample_rate}, stream->time_base);
  return 0;
}

// Copies the packets of an ASF file that was not finished into a complete
// one; the number of packets copied, or -1 when the output failed. With
// `unfinishedOnly`, a file whose header gives its length copies nothing.
long CopyPackets(const std::string& from, const std::string& to, bool unfinishedOnly) {
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, from.c_str(), av_find_input_format("asf"), nullptr) < 0) return 0;
  std::unique_ptr<AVFormatContext, InputCloser> in(opened);
  if (avformat_find_stream_info(in.get(), nullptr) < 0 || in->nb_streams == 0) return 0;
  if (unfinishedOnly && in->duration > 0) return 0;
  AVFormatContext* made = nullptr;
  if (avformat_alloc_output_context2(&made, nullptr, "asf", to.c_str()) < 0 || !made) return -1;
  std::unique_ptr<AVFormatContext, OutputCloser> out(made);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    if (!stream || avcodec_parameters_copy(stream->codecpar, in->streams[i]->codecpar) < 0) return -1;
    stream->codecpar->codec_tag = 0;
    stream->time_base = in->streams[i]->time_base;
  }
  if (avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out.get(), nullptr) < 0)
    return -1;
  AVPacket* packet = av_packet_alloc();
  if (!packet) return -1;
  long copied = 0;
  bool failed = false;
  // A cut-short file ends in the middle of a packet: reading stops there.
  while (!failed && av_read_frame(in.get(), packet) >= 0) {
    const AVStream* source = in->streams[packet->stream_index];
    if (packet->dts != AV_NOPTS_VALUE || packet->pts != AV_NOPTS_VALUE) {
      // The file's length counts the last packet's duration.
      if (packet->duration <= 0) packet->duration = PacketLength(source);
      av_packet_rescale_ts(packet, source->time_base, out->streams[packet->stream_index]->time_base);
      packet->pos = -1;
      failed = av_interleaved_write_frame(out.get(), packet) < 0;
      copied += failed ? 0 : 1;
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  if (failed || av_write_trailer(out.get()) < 0 || avio_closep(&out->pb) < 0) return -1;
  return copied;
}

// The packets of `work` written complete under `target` (or a free name
// beside it) and `work` removed: the path it got, empty when that failed
// (nothing readable, no room, or with `unfinishedOnly` a header that gives
// the file's length) and `work` stays.
std::string FinishUnderName(const std::string& work, const std::string& target, bool unfinishedOnly) {
  // Rewritten beside the target, under a work name of its own, so a second
  // crash leaves nothing half-written under the name either.
  CReplacingFile rewritten(target, CReplacingFile::Placing::kFreeName);
  if (rewritten.Create() && rewritten.CloseDescriptor() &&
      CopyPackets(work, rewritten.TempPath(), unfinishedOnly) > 0 &&
      (rewritten.Commit() || !rewritten.PlacedPath().empty())) {
    unlink(work.c_str());
    return rewritten.PlacedPath();
  }
  return {};
}

// Whether a file name (no folder) is one a recording cut short was kept
// under ("<name>.cut-short.asf", or a free name beside it); *target
// receives the recording's own name.
bool IsCutShortName(const std::string& name, std::string* target) {
  static const std::regex pattern(R"(^([^.].*)\.cut-short(?:_[0-9]+)?\.asf$)");
  std::smatch match;
  if (!std::regex_match(name, match, pattern)) return false;
  *target = match[1].str() + ".asf";
  return true;
}

}  // namespace

std::string SettleCutShortRecording(const std::string& work, const std::string& target) {
  std::string placed = FinishUnderName(work, target, false);
  if (placed.empty()) MoveToFreeName(work, CutShortName(target), &placed);
  return placed;
}

int SettleCutShortRecordings(const std::string& folder) {
  if (folder.empty()) return 0;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  struct Found {
    std::string work, target;
    bool cutShort;
  };
  std::vector<Found> found;
  while (const dirent* entry = readdir(dir)) {
    std::string target;
    if (entry->d_name[0] == '.' && IsLeftoverRecording(entry->d_name, &target))
      found.push_back({prefix + entry->d_name, prefix + target, false});
    else if (IsCutShortName(entry->d_name, &target))
      found.push_back({prefix + entry->d_name, prefix + target, true});
  }
  closedir(dir);
  int settled = 0;
  for (const Found& f : found) {
    // Only plain files: a link or folder of that shape is not ours.
    struct stat st {};
    if (lstat(f.work.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // One kept as cut short (the disk was full) is finished once there is
    // room; one that holds nothing readable, or is complete, stays as it is.
    const std::string placed =
        f.cutShort ? FinishUnderName(f.work, f.target, true) : SettleCutShortRecording(f.work, f.target);
    if (!placed.empty()) ++settled;
  }
  return settled;
}

}  // namespace vq::dshow
