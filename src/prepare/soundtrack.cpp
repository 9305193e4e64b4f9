/*
 * Extracts a movie's audio into a WAV file through FFmpeg. WriteSoundtrack opens the movie, picks
 * the best audio stream and discards the other streams. It sends each audio packet to the decoder,
 * and Drain passes every ready frame to WavWriter. WavWriter turns each frame into 16-bit
 * little-endian interleaved bytes, using a direct copy, a plane interleave or Convert with a
 * per-format sample function. It buffers those bytes and flushes them about every megabyte to a
 * file that starts with a placeholder header. Finish writes the real header once the size, rate
 * and channel count are known, or removes the file.
 */
#include "prepare/soundtrack.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/file_io.h"
#include "movies/libav_ptr.h"
#include "prepare/sound_resource.h"

namespace port {
namespace {

// Decoded bytes gather up to this much before each write.
constexpr size_t kWriteBlock = size_t{1} << 20;

// Values outside -1..1 clamp to ±32767, so -32768 never comes from floating point. Others are
// scaled and truncated toward zero: 0.5 gives 16383.
int16_t FromFloat(double x) {
  if (std::isnan(x)) return 0;  // converting NaN to an integer is undefined
  if (x < -1.0) return -32767;
  if (x > 1.0) return 32767;
  return static_cast<int16_t>(x * 32767.0);
}

// Copies the bytes out so the pointer may be unaligned; the value is read in native byte order.
template <typename T>
T Load(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

int16_t FromU8(const uint8_t* p) {
  return static_cast<int16_t>((*p - 128) * 256);
}
int16_t FromS16(const uint8_t* p) {
  return Load<int16_t>(p);
}
// Keeps the high 16 bits: 0x12345678 becomes 0x1234.
int16_t FromS32(const uint8_t* p) {
  return static_cast<int16_t>(Load<int32_t>(p) >> 16);
}
int16_t FromFlt(const uint8_t* p) {
  return FromFloat(Load<float>(p));
}
int16_t FromDbl(const uint8_t* p) {
  return FromFloat(Load<double>(p));
}
int16_t Silence(const uint8_t*) {
  return 0;
}

// Writes a frame's samples, channels interleaved, as 16-bit little-endian at `out`. The
// conversion is chosen once per frame, not once per sample.
template <int16_t (*Sample)(const uint8_t*)>
void Interleave(const AVFrame& frame, bool planar, size_t width, uint8_t* out) {
  const auto frames = static_cast<size_t>(frame.nb_samples);
  const auto channels = static_cast<size_t>(frame.ch_layout.nb_channels);
  for (size_t i = 0; i < frames; ++i) {
    for (size_t c = 0; c < channels; ++c) {
      // In planar data, each channel has its own plane, indexed by frame. In packed data, frames
      // lie one after another in a single buffer; for example, 4-byte stereo frame 3, channel 1
      // starts at (3·2 + 1)·4 = 28.
      const uint8_t* p = planar ? frame.extended_data[c] + i * width
                                : frame.extended_data[0] + (i * channels + c) * width;
      const auto s = static_cast<uint16_t>(Sample(p));
      *out++ = static_cast<uint8_t>(s & 0xFF);
      *out++ = static_cast<uint8_t>(s >> 8);
    }
  }
}

// Planar 16-bit samples in native (little-endian) order, interleaved.
void InterleaveS16Planes(const AVFrame& frame, uint8_t* out) {
  const auto frames = static_cast<size_t>(frame.nb_samples);
  const auto channels = static_cast<size_t>(frame.ch_layout.nb_channels);
  for (size_t c = 0; c < channels; ++c) {
    const uint8_t* plane = frame.extended_data[c];
    // Channel c fills every channels-th 2-byte slot, starting at byte 2c and stepping 2·channels
    // per frame.
    uint8_t* to = out + 2 * c;
    for (size_t i = 0; i < frames; ++i, to += 2 * channels)
      std::memcpy(to, plane + 2 * i, 2);
  }
}

// Writes a frame's samples as 16-bit little-endian, channels interleaved.
void Convert(const AVFrame& frame, AVSampleFormat format, bool planar, size_t width, uint8_t* out) {
  // Planar formats map to their packed counterparts so one case serves both, while `planar` picks
  // the addressing. An unknown width falls to Silence, which never reads the sample data.
  switch (width == 0 ? AV_SAMPLE_FMT_NONE : av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      Interleave<FromU8>(frame, planar, width, out);
      break;
    case AV_SAMPLE_FMT_S16:
      Interleave<FromS16>(frame, planar, width, out);
      break;
    case AV_SAMPLE_FMT_S32:
      Interleave<FromS32>(frame, planar, width, out);
      break;
    case AV_SAMPLE_FMT_FLT:
      Interleave<FromFlt>(frame, planar, width, out);
      break;
    case AV_SAMPLE_FMT_DBL:
      Interleave<FromDbl>(frame, planar, width, out);
      break;
    default:
      Interleave<Silence>(frame, planar, width, out);
      break;
  }
}

// The WAV file being written: opened at the first samples, its header written last, when the
// sizes are known.
class WavWriter {
 public:
  explicit WavWriter(std::string path) : path_(std::move(path)) {}

  void Add(const AVFrame& frame) {
    const int channels = frame.ch_layout.nb_channels;
    // Frames with no channels or no samples are skipped, and so is everything after a write
    // failure.
    if (failed_ || channels <= 0 || frame.nb_samples <= 0) return;
    // Rate and channels are taken from every frame, so the header carries the values of the last
    // frame added.
    sampleRate_ = static_cast<uint32_t>(frame.sample_rate);
    channels_ = static_cast<uint16_t>(channels);
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int bytesPerSample = av_get_bytes_per_sample(format);
    const auto width = static_cast<size_t>(bytesPerSample > 0 ? bytesPerSample : 0);
    // Output bytes are samples × channels × 2; for example, 1024 stereo samples give 4096.
    const size_t bytes = static_cast<size_t>(frame.nb_samples) * static_cast<size_t>(channels) * 2;
    const size_t at = pending_.size();
    pending_.resize(at + bytes);
    uint8_t* out = pending_.data() + at;
    // 16-bit samples need no conversion on a little-endian machine: one plane is copied as it
    // is, several are interleaved.
    constexpr bool kLittle = std::endian::native == std::endian::little;
    // A single S16P plane is already laid out like packed S16, so it is copied whole.
    if (kLittle &&
        (format == AV_SAMPLE_FMT_S16 || (format == AV_SAMPLE_FMT_S16P && channels == 1))) {
      std::memcpy(out, frame.extended_data[0], bytes);
    } else if (kLittle && format == AV_SAMPLE_FMT_S16P) {
      InterleaveS16Planes(frame, out);
    } else {
      Convert(frame, format, planar, width, out);
    }
    dataSize_ += bytes;
    // Writing once a block fills keeps memory bounded however long the track is.
    if (pending_.size() >= kWriteBlock) Flush();
  }

  // Completes the file; false, with the file removed, when nothing usable was written.
  bool Finish() {
    // Pending samples must reach the file before the header's size is final.
    Flush();
    if (!failed_ && dataSize_ > 0 && sampleRate_ > 0 && channels_ > 0) {
      const std::vector<uint8_t> header =
          WavHeader(static_cast<uint32_t>(dataSize_), sampleRate_, channels_);
      // The placeholder is the same 44 bytes, so the real header overwrites it exactly and the
      // samples stay in place.
      out_.seekp(0);
      out_.write(reinterpret_cast<const char*>(header.data()),
                 static_cast<std::streamsize>(header.size()));
      out_.close();
      // The stream is checked after closing, so a failed header write or close returns false.
      if (out_) return true;
    }
    if (out_.is_open()) out_.close();
    // Only a file this writer created is removed: after a failure, or when no usable samples
    // arrived.
    if (opened_) {
      std::error_code ec;
      std::filesystem::remove(PathFromUtf8(path_), ec);
    }
    return false;
  }

 private:
  void Flush() {
    if (failed_ || pending_.empty()) return;
    // The file is opened on the first flush, so a movie that yields no samples never creates one.
    if (!opened_) {
      opened_ = true;
      out_.open(PathFromUtf8(path_), std::ios::binary | std::ios::trunc);
      // Reserves the header's space; Finish overwrites it once the sizes are known.
      const std::vector<uint8_t> placeholder = WavHeader(0, 0, 0);
      out_.write(reinterpret_cast<const char*>(placeholder.data()),
                 static_cast<std::streamsize>(placeholder.size()));
    }
    out_.write(reinterpret_cast<const char*>(pending_.data()),
               static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
    // Once set, `failed_` makes Add and Flush do nothing, and Finish removes the file.
    if (!out_) failed_ = true;
  }

  std::string path_;
  std::ofstream out_;
  std::vector<uint8_t> pending_;
  uint64_t dataSize_ = 0;
  uint32_t sampleRate_ = 0;
  uint16_t channels_ = 0;
  bool opened_ = false;
  bool failed_ = false;
};

bool Drain(AVCodecContext& codec, AVFrame& frame, WavWriter& wav) {
  for (;;) {
    const int status = avcodec_receive_frame(&codec, &frame);
    // EAGAIN means the decoder wants more input and EOF means it is fully drained; both count as
    // success.
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
    if (status < 0) return false;
    wav.Add(frame);
    // Releases the frame's buffers before the next receive reuses the frame.
    av_frame_unref(&frame);
  }
}

}  // namespace

bool WriteSoundtrack(const std::string& moviePath, const std::string& wavPath) {
  FormatContextPtr format = OpenLocalMediaFile(moviePath);
  if (!format) return false;
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream < 0) return false;
  // The video is not wanted: the demuxer skips its samples instead of reading them.
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    // Discarding the other streams makes the demuxer skip their packets.
    if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVCodecParameters* parameters = format->streams[stream]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  if (!decoder) return false;
  CodecContextPtr codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), parameters) < 0 ||
      avcodec_open2(codec.get(), decoder, nullptr) < 0) {
    return false;
  }
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!packet || !frame) return false;

  WavWriter wav(wavPath);
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    bool ok = true;
    if (packet->stream_index == stream) {
      // A damaged packet is dropped; the decoder goes on with the next one.
      if (avcodec_send_packet(codec.get(), packet.get()) >= 0) {
        ok = Drain(*codec, *frame, wav);
      }
    }
    av_packet_unref(packet.get());
    // A decode error ends the reading, but the samples already decoded are still kept and
    // finished.
    if (!ok) break;
  }
  // A null packet puts the decoder into draining mode, so the frames it still holds come out.
  if (avcodec_send_packet(codec.get(), nullptr) >= 0) (void)Drain(*codec, *frame, wav);
  return wav.Finish();
}

}  // namespace port
