/*
 * Reads media files back through libavformat and libavcodec. ReadMediaFile reads every packet to
 * summarise the container, its streams and where each stream ends; DecodeVideoFrames decodes the
 * best video stream into BGR matrices up to a limit. Both open the file through Input, which
 * closes it on scope exit, so every early return releases the context.
 */
#include "tests/support/MediaReadBack.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace vqtest {

namespace {

// ctx stays null when opening fails, and avformat_close_input nulls it again when probing the
// streams fails, so callers need only test ctx.
struct Input {
  AVFormatContext* ctx = nullptr;
  explicit Input(const std::string& path) {
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) ctx = nullptr;
    if (ctx && avformat_find_stream_info(ctx, nullptr) < 0) avformat_close_input(&ctx);
  }
  ~Input() {
    if (ctx) avformat_close_input(&ctx);
  }
};

}  // namespace

const MediaStream* MediaFile::Video() const {
  for (const auto& s : streams)
    if (s.video) return &s;
  return nullptr;
}

// Any stream not marked video counts, so a data or subtitle stream listed first would be returned.
const MediaStream* MediaFile::Audio() const {
  for (const auto& s : streams)
    if (!s.video) return &s;
  return nullptr;
}

MediaFile ReadMediaFile(const std::string& path) {
  MediaFile file;
  Input in(path);
  if (!in.ctx) return file;
  file.readable = true;
  file.format = in.ctx->iformat->name;
  // Duration comes in AV_TIME_BASE units: 2500000 gives 2.5 s; an unknown or non-positive one
  // gives 0.
  file.seconds = in.ctx->duration > 0 ? double(in.ctx->duration) / AV_TIME_BASE : 0;
  for (unsigned i = 0; i < in.ctx->nb_streams; ++i) {
    const AVStream* st = in.ctx->streams[i];
    MediaStream s;
    s.codec = avcodec_get_name(st->codecpar->codec_id);
    s.video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    s.width = st->codecpar->width;
    s.height = st->codecpar->height;
    s.sampleRate = st->codecpar->sample_rate;
    // Uses the average rate when it has a numerator, otherwise r_frame_rate; a zero denominator
    // gives 0 instead of a division by zero.
    AVRational rate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
    s.frameRate = rate.den ? av_q2d(rate) : 0;
    file.streams.push_back(s);
  }
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(in.ctx, packet) >= 0) {
    // Packets whose stream index is outside the stream list are skipped rather than indexing past
    // it.
    if (packet->stream_index >= 0 && size_t(packet->stream_index) < file.streams.size()) {
      MediaStream& s = file.streams[size_t(packet->stream_index)];
      const AVStream* st = in.ctx->streams[packet->stream_index];
      ++s.packets;
      // Falls back to dts when pts is missing. With pts 900, duration 100 and time base 1/1000,
      // the end is 1.0 s; max keeps the furthest end even when packets arrive out of order.
      const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      if (pts != AV_NOPTS_VALUE)
        s.end = std::max(s.end, double(pts + packet->duration) * av_q2d(st->time_base));
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return file;
}

std::vector<cv::Mat> DecodeVideoFrames(const std::string& path, size_t limit) {
  std::vector<cv::Mat> frames;
  Input in(path);
  if (!in.ctx) return frames;
  int index = av_find_best_stream(in.ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return frames;
  const AVCodec* codec = avcodec_find_decoder(in.ctx->streams[index]->codecpar->codec_id);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(dec, in.ctx->streams[index]->codecpar);
  if (avcodec_open2(dec, codec, nullptr) < 0) {
    avcodec_free_context(&dec);
    return frames;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Takes every frame the decoder has ready and converts each to BGR24 at the same size with point
  // sampling. A scaler is made per frame because each frame brings its own size and pixel format.
  auto drain = [&] {
    while (frames.size() < limit && avcodec_receive_frame(dec, frame) == 0) {
      cv::Mat bgr(frame->height, frame->width, CV_8UC3);
      SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
      uint8_t* dst[1] = {bgr.data};
      int stride[1] = {int(bgr.step)};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
      sws_freeContext(sws);
      frames.push_back(bgr);
    }
  };
  // Reading stops as soon as the limit is reached, so a short limit does not read the whole file.
  while (frames.size() < limit && av_read_frame(in.ctx, packet) >= 0) {
    if (packet->stream_index == index && avcodec_send_packet(dec, packet) == 0) drain();
    av_packet_unref(packet);
  }
  // The null packet flushes the decoder, so frames it still holds back are drained too.
  avcodec_send_packet(dec, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&dec);
  return frames;
}

}  // namespace vqtest
