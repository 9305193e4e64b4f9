#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "movies/libav_ptr.h"
#include "movies/quicktime.h"

namespace qtshim {

// The largest picture side a decoder accepts; the game's movies are at most 640 by 480, and a
// description or stream that claims more would size the output buffer from outside bytes.
inline constexpr uint32_t kMaxPictureSide = 4096;

// A decoded picture: rows of 4-byte pixels in memory order blue, green, red, alpha (SDL's
// ARGB8888). Owned by the decoder that returned it; valid until the next call on it.
struct VideoImage {
  const uint8_t* pixels = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pitch = 0;  // width * 4
  int64_t time = -1;   // ticks of the picture now in the pixels; -1 none
};

class IVideoDecoder {
 public:
  virtual ~IVideoDecoder() = default;
  // Opens a movie file. False leaves nothing allocated.
  [[nodiscard]] virtual bool Open(const std::string& path) = 0;
  // The picture due at time t (ticks); nothing when there is none to show.
  [[nodiscard]] virtual std::optional<VideoImage> FrameAt(int64_t t) = 0;
  // Switches track n (from 1) on or off; ignored where tracks cannot be switched.
  virtual void SetTrackEnabled(int track, bool enabled) = 0;
  virtual int TrackCount() = 0;
};

// One video track.
class TrackDecoder : public IVideoDecoder {
 public:
  void SetTrackEnabled(int, bool) override {}
  int TrackCount() override { return 1; }
  virtual int64_t StartTime() = 0;
  virtual int64_t EndTime() = 0;
  virtual int Width() = 0;
  virtual int Height() = 0;
};

// Decodes one stream of a file with the media library's own demuxer.
class LibavDecoder : public TrackDecoder {
 public:
  // streamIndex -1 picks the library's best video stream.
  explicit LibavDecoder(int streamIndex = -1) : wantedStream_(streamIndex) {}
  [[nodiscard]] bool Open(const std::string& path) override;
  [[nodiscard]] std::optional<VideoImage> FrameAt(int64_t t) override;
  int64_t StartTime() override;
  int64_t EndTime() override;
  int Width() override { return static_cast<int>(image_.width); }
  int Height() override { return static_cast<int>(image_.height); }

 private:
  void Seek(int64_t t);
  void Convert(const AVFrame& frame, int64_t time);
  int64_t FrameTime(const AVFrame& frame) const;

  int wantedStream_;
  port::FormatContextPtr format_;
  int stream_ = -1;
  port::CodecContextPtr codec_;
  port::SwsContextPtr scaler_;
  port::FramePtr frame_;
  port::PacketPtr packet_;
  AVRational timeBase_{1, 600};
  std::vector<uint8_t> buffer_;
  VideoImage image_;
  int64_t pendingTime_ = -1;
  bool pending_ = false;
  bool endOfStream_ = false;
  bool inputDrained_ = false;
};

// Feeds the samples of one QuickTime track to the library's codecs itself, so that each sample
// is decoded with its own description and colour table.
class QtTrackDecoder : public TrackDecoder {
 public:
  // trackId -1 takes the first usable video track.
  explicit QtTrackDecoder(int64_t trackId = -1) : trackId_(trackId) {}
  [[nodiscard]] bool Open(const std::string& path) override;
  // Opens from bytes already in memory (the composite decoder has read the file once).
  [[nodiscard]] bool OpenBytes(std::vector<uint8_t> file);
  [[nodiscard]] std::optional<VideoImage> FrameAt(int64_t t) override;
  int64_t StartTime() override { return table_.startTime; }
  int64_t EndTime() override { return table_.endTime; }
  int Width() override { return static_cast<int>(image_.width); }
  int Height() override { return static_cast<int>(image_.height); }

 private:
  void DecodeSample(const MovieSample& sample);
  void FlushAll();

  int64_t trackId_;
  std::vector<uint8_t> file_;
  TrackTable table_;
  std::vector<port::CodecContextPtr> contexts_;  // one per description; null = none
  port::FramePtr frame_;
  port::PacketPtr packet_;
  port::SwsContextPtr scaler_;
  std::vector<uint8_t> buffer_;
  VideoImage image_;
  int64_t lastSample_ = -1;
};

// What callers create: picks a decoder per track and lays several video tracks over each other.
class CompositeDecoder : public IVideoDecoder {
 public:
  [[nodiscard]] bool Open(const std::string& path) override;
  [[nodiscard]] std::optional<VideoImage> FrameAt(int64_t t) override;
  void SetTrackEnabled(int track, bool enabled) override;
  int TrackCount() override;

 private:
  struct Track {
    TrackSummary summary;
    std::unique_ptr<TrackDecoder> decoder;
    int64_t start = 0;
    int64_t end = 0;
  };

  std::unique_ptr<IVideoDecoder> single_;
  std::vector<Track> tracks_;
  std::vector<size_t> drawOrder_;
  std::vector<uint8_t> buffer_;
  VideoImage image_;
};

}  // namespace qtshim
