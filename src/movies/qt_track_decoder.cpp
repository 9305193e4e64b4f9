#include <algorithm>
#include <cstring>

#include "base/file_io.h"
#include "movies/picture_convert.h"
#include "movies/video_decoder.h"

namespace qtshim {
namespace {

constexpr size_t kPaletteBytes = 256 * 4;

AVCodecID LibraryCodec(Codec codec) {
  switch (codec) {
    case Codec::Cinepak:
      return AV_CODEC_ID_CINEPAK;
    case Codec::QtRle:
      return AV_CODEC_ID_QTRLE;
    case Codec::Rpza:
      return AV_CODEC_ID_RPZA;
    case Codec::Smc:
      return AV_CODEC_ID_SMC;
    case Codec::Mjpeg:
      return AV_CODEC_ID_MJPEG;
    case Codec::None:
      break;
  }
  return AV_CODEC_ID_NONE;
}

port::CodecContextPtr OpenContext(const SampleDescription& d) {
  const AVCodec* codec = avcodec_find_decoder(LibraryCodec(d.codec));
  if (codec == nullptr) return nullptr;
  port::CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) return nullptr;
  context->width = static_cast<int>(d.width);
  context->height = static_cast<int>(d.height);
  // The depth goes as the file has it: each codec knows its own grey depths. The RLE decoder
  // decodes 33 to 40 as palettised pictures through the grey table of the description, while
  // Cinepak decodes depth 40 as grey; given depth 8 instead, it would look its grey levels up in
  // that table and come out inverted.
  context->bits_per_coded_sample = d.depth;
  // The library keeps tags in file byte order, least significant byte first.
  context->codec_tag =
      MKTAG(d.fourcc >> 24, (d.fourcc >> 16) & 0xFF, (d.fourcc >> 8) & 0xFF, d.fourcc & 0xFF);
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
  return context;
}

}  // namespace

bool QtTrackDecoder::Open(const std::string& path) {
  std::optional<std::vector<uint8_t>> file = port::ReadFile(port::PathFromUtf8(path));
  if (!file) return false;
  return OpenBytes(std::move(*file));
}

bool QtTrackDecoder::OpenBytes(std::vector<uint8_t> file) {
  std::optional<TrackTable> table = ReadTrackTable(file, trackId_);
  if (!table || table->width == 0 || table->height == 0 || table->width > kMaxPictureSide ||
      table->height > kMaxPictureSide) {
    return false;
  }
  std::vector<port::CodecContextPtr> contexts;
  for (const SampleDescription& d : table->descriptions) {
    const bool sized =
        d.width > 0 && d.height > 0 && d.width <= kMaxPictureSide && d.height <= kMaxPictureSide;
    contexts.push_back(sized ? OpenContext(d) : nullptr);
  }
  port::FramePtr frame(av_frame_alloc());
  port::PacketPtr packet(av_packet_alloc());
  if (!frame || !packet) return false;

  file_ = std::move(file);
  table_ = std::move(*table);
  contexts_ = std::move(contexts);
  frame_ = std::move(frame);
  packet_ = std::move(packet);
  image_.width = table_.width;
  image_.height = table_.height;
  image_.pitch = image_.width * 4;
  buffer_.assign(static_cast<size_t>(image_.pitch) * image_.height, 0);
  image_.pixels = buffer_.data();
  image_.time = -1;
  lastSample_ = -1;
  return true;
}

void QtTrackDecoder::FlushAll() {
  for (auto& c : contexts_) {
    if (c) avcodec_flush_buffers(c.get());
  }
}

void QtTrackDecoder::DecodeSample(const MovieSample& sample) {
  AVCodecContext* context = contexts_[sample.description].get();
  // An empty packet would put the codec into draining, so zero-length samples are skipped too.
  if (context == nullptr || sample.size == 0 || sample.offset > file_.size() ||
      sample.size > file_.size() - sample.offset) {
    return;
  }
  if (av_new_packet(packet_.get(), static_cast<int>(sample.size)) < 0) return;
  std::memcpy(packet_->data, file_.data() + sample.offset, sample.size);
  if (sample.keyframe) packet_->flags |= AV_PKT_FLAG_KEY;
  const std::vector<uint32_t>& palette = table_.descriptions[sample.description].palette;
  if (!palette.empty()) {
    uint8_t* side = av_packet_new_side_data(packet_.get(), AV_PKT_DATA_PALETTE, kPaletteBytes);
    // The library reads palettes as native 32-bit ARGB values.
    if (side != nullptr) std::memcpy(side, palette.data(), kPaletteBytes);
  }
  const int sent = avcodec_send_packet(context, packet_.get());
  av_packet_unref(packet_.get());
  if (sent < 0) return;
  while (avcodec_receive_frame(context, frame_.get()) == 0) {
    // A frame that cannot be converted leaves the last picture in place.
    (void)ConvertToBgra(*frame_, scaler_, buffer_.data(), static_cast<int>(image_.width),
                        static_cast<int>(image_.height));
    av_frame_unref(frame_.get());
  }
}

std::optional<VideoImage> QtTrackDecoder::FrameAt(int64_t t) {
  if (table_.samples.empty()) return std::nullopt;
  const auto& samples = table_.samples;
  const auto after = std::upper_bound(samples.begin(), samples.end(), t,
                                      [](int64_t v, const MovieSample& s) { return v < s.time; });
  const int64_t target = after == samples.begin() ? 0 : (after - samples.begin()) - 1;
  if (target == lastSample_) return image_;

  int64_t start = 0;
  if (lastSample_ >= 0 && target == lastSample_ + 1) {
    start = target;
  } else if (lastSample_ >= 0 && target > lastSample_) {
    start = lastSample_ + 1;
    for (int64_t k = target; k > lastSample_; --k) {
      if (samples[static_cast<size_t>(k)].keyframe) {
        FlushAll();
        start = k;
        break;
      }
    }
  } else {
    start = 0;
    for (int64_t k = target; k >= 0; --k) {
      if (samples[static_cast<size_t>(k)].keyframe) {
        start = k;
        break;
      }
    }
    FlushAll();
  }
  for (int64_t k = start; k <= target; ++k)
    DecodeSample(samples[static_cast<size_t>(k)]);
  lastSample_ = target;
  image_.time = samples[static_cast<size_t>(target)].time;
  return image_;
}

}  // namespace qtshim
