/*
 * Decodes one video stream of a media file into a BGRA picture buffer and answers FrameAt requests
 * given in ticks. Open picks the stream, opens its decoder and sizes the buffer. FrameAt then
 * either decodes forward or seeks first, keeping one decoded frame in frame_ (marked by pending_)
 * until the requested time reaches that frame's time. Seek clears the pending, end-of-stream and
 * drained flags, and an image_.time of -1 means no picture has been converted since. StartTime and
 * EndTime rescale the stream's own start and duration to ticks.
 */
#include <cstring>
#include <limits>

#include "movies/picture_convert.h"
#include "movies/video_decoder.h"

namespace qtshim {
namespace {

// Ticks as a time base, so av_rescale_q can convert between the stream's time base and ticks in
// both directions.
constexpr AVRational kTicks{1, static_cast<int>(kTicksPerSecond)};
// A jump forward of this many ticks or more is cheaper as a seek than as decoding.
constexpr int64_t kSeekAhead = 1201;

}  // namespace

bool LibavDecoder::Open(const std::string& path) {
  port::FormatContextPtr format = port::OpenMediaFile(path);
  if (!format) return false;
  // A negative wantedStream_ lets the library pick the best video stream; a failure there is also
  // negative and is rejected below.
  int stream = wantedStream_;
  if (stream < 0) {
    stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  }
  if (stream < 0 || stream >= static_cast<int>(format->nb_streams)) return false;
  AVStream* s = format->streams[stream];
  if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return false;
  // Other streams are discarded so the demuxer can skip them; FrameAt still checks each packet's
  // stream index.
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
  if (codec == nullptr) return false;
  port::CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context || avcodec_parameters_to_context(context.get(), s->codecpar) < 0 ||
      avcodec_open2(context.get(), codec, nullptr) < 0) {
    return false;
  }
  // Only a sized picture within kMaxPictureSide per side is accepted, which bounds the buffer
  // allocated below.
  if (context->width <= 0 || context->height <= 0 ||
      static_cast<uint32_t>(context->width) > kMaxPictureSide ||
      static_cast<uint32_t>(context->height) > kMaxPictureSide) {
    return false;
  }
  port::FramePtr frame(av_frame_alloc());
  port::PacketPtr packet(av_packet_alloc());
  if (!frame || !packet) return false;

  // Members change only after every step has succeeded, so a failed Open leaves any earlier state
  // as it was.
  format_ = std::move(format);
  stream_ = stream;
  codec_ = std::move(context);
  frame_ = std::move(frame);
  packet_ = std::move(packet);
  timeBase_ = s->time_base;
  image_.width = static_cast<uint32_t>(codec_->width);
  image_.height = static_cast<uint32_t>(codec_->height);
  // Four bytes per BGRA pixel: a 320x240 picture has pitch 1280 and a 307200-byte buffer.
  image_.pitch = image_.width * 4;
  buffer_.assign(static_cast<size_t>(image_.pitch) * image_.height, 0);
  image_.pixels = buffer_.data();
  // With -1 the first FrameAt seeks only when t is 1200 or more (t >= -1 + kSeekAhead).
  image_.time = -1;
  return true;
}

int64_t LibavDecoder::StartTime() {
  if (!format_) return 0;
  const AVStream* s = format_->streams[stream_];
  // An unknown start time counts as 0.
  return s->start_time == AV_NOPTS_VALUE ? 0 : av_rescale_q(s->start_time, timeBase_, kTicks);
}

int64_t LibavDecoder::EndTime() {
  if (!format_) return std::numeric_limits<int64_t>::max();
  const AVStream* s = format_->streams[stream_];
  // An unknown duration gives the largest value, so the stream has no end time.
  if (s->duration == AV_NOPTS_VALUE) return std::numeric_limits<int64_t>::max();
  return StartTime() + av_rescale_q(s->duration, timeBase_, kTicks);
}

int64_t LibavDecoder::FrameTime(const AVFrame& frame) const {
  int64_t pts = frame.best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = frame.pts;
  // A frame without any timestamp goes one tick after the last converted picture, or at 0 when
  // there is none.
  if (pts == AV_NOPTS_VALUE) return image_.time + 1;
  return av_rescale_q(pts, timeBase_, kTicks);
}

void LibavDecoder::Seek(int64_t t) {
  // The backward flag lands at or before t, so decoding forward can reach t; the flush drops
  // frames queued from the old position.
  av_seek_frame(format_.get(), stream_, av_rescale_q(t, kTicks, timeBase_), AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(codec_.get());
  av_frame_unref(frame_.get());
  pending_ = false;
  endOfStream_ = false;
  inputDrained_ = false;
  image_.time = -1;
}

void LibavDecoder::Convert(const AVFrame& frame, int64_t time) {
  if (ConvertToBgra(frame, scaler_, buffer_.data(), static_cast<int>(image_.width),
                    static_cast<int>(image_.height))) {
    // The time moves only when conversion succeeds; otherwise the previous picture and its time
    // remain.
    image_.time = time;
  }
}

std::optional<VideoImage> LibavDecoder::FrameAt(int64_t t) {
  if (!codec_) return std::nullopt;
  if (t < 0) t = 0;
  // Seek when going back, or forward by kSeekAhead or more: from 600, a request for 1000 decodes
  // on, while 1801 seeks.
  if (t < image_.time || t >= image_.time + kSeekAhead) Seek(t);
  // After the end of the stream the last picture is the answer for every later time.
  if (endOfStream_ && image_.time >= 0) return image_;

  while (true) {
    if (pending_) {
      // A frame later than t waits for a later call; the current picture answers this one.
      if (t < pendingTime_) break;
      Convert(*frame_, pendingTime_);
      pending_ = false;
      av_frame_unref(frame_.get());
    }
    if (endOfStream_) break;
    const int got = avcodec_receive_frame(codec_.get(), frame_.get());
    if (got == 0) {
      pending_ = true;
      pendingTime_ = FrameTime(*frame_);
      continue;
    }
    // Any error other than EAGAIN, or EAGAIN after the end signal was sent, ends the stream; the
    // drained decoder's end-of-file result arrives here.
    if (got != AVERROR(EAGAIN) || inputDrained_) {
      endOfStream_ = true;
      break;
    }
    // The codec wants input: the next packet of our stream, or the end signal once.
    while (true) {
      const int read = av_read_frame(format_.get(), packet_.get());
      if (read < 0) {
        // The null packet starts draining, so the decoder can give out its last frames;
        // inputDrained_ keeps it from being sent twice.
        avcodec_send_packet(codec_.get(), nullptr);
        inputDrained_ = true;
        break;
      }
      const bool ours = packet_->stream_index == stream_;
      if (ours) avcodec_send_packet(codec_.get(), packet_.get());
      // packet_ is reused for each read, so it is released whether or not it was sent.
      av_packet_unref(packet_.get());
      if (ours) break;
    }
  }

  if (image_.time >= 0) return image_;
  // Nothing was converted yet but a frame waits, for instance when the first frame is later than
  // t: that frame is shown early rather than nothing.
  if (pending_) {
    Convert(*frame_, pendingTime_);
    pending_ = false;
    av_frame_unref(frame_.get());
    return image_;
  }
  return std::nullopt;
}

}  // namespace qtshim
