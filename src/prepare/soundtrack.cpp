#include "prepare/soundtrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "movies/libav_ptr.h"

namespace port {
namespace {

int16_t FromFloat(double x) {
  if (std::isnan(x)) return 0;  // converting NaN to an integer is undefined
  if (x < -1.0) return -32767;
  if (x > 1.0) return 32767;
  return static_cast<int16_t>(x * 32767.0);
}

template <typename T>
T Load(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

int16_t Convert(AVSampleFormat format, const uint8_t* p) {
  switch (format) {
    case AV_SAMPLE_FMT_U8:
      return static_cast<int16_t>((*p - 128) * 256);
    case AV_SAMPLE_FMT_S16:
      return Load<int16_t>(p);
    case AV_SAMPLE_FMT_S32:
      return static_cast<int16_t>(Load<int32_t>(p) >> 16);
    case AV_SAMPLE_FMT_FLT:
      return FromFloat(Load<float>(p));
    case AV_SAMPLE_FMT_DBL:
      return FromFloat(Load<double>(p));
    default:
      return 0;
  }
}

void AppendFrame(const AVFrame& frame, PcmSound& sound) {
  const int channels = frame.ch_layout.nb_channels;
  if (channels <= 0 || frame.nb_samples <= 0) return;
  sound.sampleRate = static_cast<uint32_t>(frame.sample_rate);
  sound.channels = static_cast<uint16_t>(channels);
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const AVSampleFormat packed = av_get_packed_sample_fmt(format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  const auto width = static_cast<size_t>(av_get_bytes_per_sample(format));
  const auto frames = static_cast<size_t>(frame.nb_samples);
  const auto count = static_cast<size_t>(channels);
  // Grown geometrically: reserving exactly what each frame adds would copy everything decoded
  // so far once per frame, and preparation would slow down with the square of the length.
  const size_t needed = sound.samples.size() + frames * count;
  if (needed > sound.samples.capacity()) {
    sound.samples.reserve(std::max(needed, 2 * sound.samples.capacity()));
  }
  for (size_t i = 0; i < frames; ++i) {
    for (size_t c = 0; c < count; ++c) {
      const uint8_t* p = planar ? frame.extended_data[c] + i * width
                                : frame.extended_data[0] + (i * count + c) * width;
      sound.samples.push_back(width == 0 ? int16_t{0} : Convert(packed, p));
    }
  }
}

bool Drain(AVCodecContext& codec, AVFrame& frame, PcmSound& sound) {
  for (;;) {
    const int status = avcodec_receive_frame(&codec, &frame);
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
    if (status < 0) return false;
    AppendFrame(frame, sound);
    av_frame_unref(&frame);
  }
}

}  // namespace

std::optional<PcmSound> DecodeSoundtrack(const std::string& path) {
  FormatContextPtr format = OpenLocalMediaFile(path);
  if (!format) return std::nullopt;
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream < 0) return std::nullopt;
  // The video is not wanted: the demuxer skips its samples instead of reading them.
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVCodecParameters* parameters = format->streams[stream]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  if (!decoder) return std::nullopt;
  CodecContextPtr codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), parameters) < 0 ||
      avcodec_open2(codec.get(), decoder, nullptr) < 0) {
    return std::nullopt;
  }
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!packet || !frame) return std::nullopt;

  PcmSound sound;
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    bool ok = true;
    if (packet->stream_index == stream) {
      // A damaged packet is dropped; the decoder goes on with the next one.
      if (avcodec_send_packet(codec.get(), packet.get()) >= 0) {
        ok = Drain(*codec, *frame, sound);
      }
    }
    av_packet_unref(packet.get());
    if (!ok) break;
  }
  if (avcodec_send_packet(codec.get(), nullptr) >= 0) (void)Drain(*codec, *frame, sound);
  if (sound.samples.empty() || sound.sampleRate == 0 || sound.channels == 0) return std::nullopt;
  return sound;
}

}  // namespace port
