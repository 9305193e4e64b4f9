/*
 * Decodes a movie file into BGRA pictures, choosing the path at Open. A file with at most one
 * video track goes to a single decoder: a QtTrackDecoder on the file bytes when a video track has
 * more than one description, otherwise a LibavDecoder on the path; every later call forwards to
 * it. With several video tracks, each that opens gets its own decoder, and FrameAt composites the
 * tracks active at that time onto one canvas in layer order, keying out near-key colours on
 * transparent tracks. After a failed Open there is no decoder and no track, so FrameAt returns
 * nothing.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/file_io.h"
#include "movies/video_decoder.h"

namespace qtshim {
namespace {

// Key-colour matching tolerates the small drift of lossy codecs.
constexpr int kKeyTolerance = 2;

// Pixels are in B, G, R order; each channel must lie within 2 of the key, so a key of (255, 0,
// 255) matches (254, 1, 253).
bool NearKey(const uint8_t* bgra, const TrackSummary& s) {
  return std::abs(bgra[2] - s.keyRed) <= kKeyTolerance &&
         std::abs(bgra[1] - s.keyGreen) <= kKeyTolerance &&
         std::abs(bgra[0] - s.keyBlue) <= kKeyTolerance;
}

}  // namespace

bool CompositeDecoder::Open(const std::string& path) {
  single_.reset();
  tracks_.clear();
  drawOrder_.clear();
  buffer_.clear();
  image_ = {};

  std::optional<std::vector<uint8_t>> file = port::ReadFile(port::PathFromUtf8(path));
  if (!file) return false;
  const std::vector<TrackSummary> summaries = ScanTracks(*file);
  const auto videoCount = std::count_if(summaries.begin(), summaries.end(),
                                        [](const TrackSummary& s) { return s.isVideo; });

  // A file with no video track also takes this path.
  if (videoCount <= 1) {
    std::unique_ptr<IVideoDecoder> single;
    const auto multi = std::find_if(summaries.begin(), summaries.end(), [](const TrackSummary& s) {
      return s.isVideo && s.descriptionCount > 1;
    });
    if (multi != summaries.end()) {
      // The whole file's first usable video track: the same one the scan found.
      auto qt = std::make_unique<QtTrackDecoder>();
      if (!qt->OpenBytes(std::move(*file))) return false;
      single = std::move(qt);
    } else {
      // FFmpeg reads the file itself: the bytes read for the scan go before it opens it, so a
      // large movie is not held twice.
      file.reset();
      single = std::make_unique<LibavDecoder>();
      if (!single->Open(path)) return false;
    }
    single_ = std::move(single);
    return true;
  }

  port::FormatContextPtr format = port::OpenMediaFile(path);
  if (!format) return false;
  std::vector<Track> tracks;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    Track track;
    track.summary.descriptionCount = 1;
    // A stream with no summary of the same track id keeps a description count of 1 and goes to
    // LibavDecoder.
    const auto found = std::find_if(summaries.begin(), summaries.end(), [&](const TrackSummary& s) {
      return static_cast<int64_t>(s.trackId) == stream->id;
    });
    if (found != summaries.end()) track.summary = *found;
    if (track.summary.descriptionCount < 2) {
      track.decoder = std::make_unique<LibavDecoder>(static_cast<int>(i));
      // A track whose decoder fails to open is left out; Open fails only if none opens.
      if (!track.decoder->Open(path)) continue;
    } else {
      auto qt = std::make_unique<QtTrackDecoder>(stream->id);
      if (!qt->OpenBytes(*file)) continue;
      track.decoder = std::move(qt);
    }
    track.start = track.decoder->StartTime();
    track.end = track.decoder->EndTime();
    tracks.push_back(std::move(track));
  }
  if (tracks.empty()) return false;

  // The canvas first spans every track's offset plus size.
  int64_t width = 0;
  int64_t height = 0;
  for (const Track& t : tracks) {
    width = std::max<int64_t>(width, int64_t{t.summary.x} + t.decoder->Width());
    height = std::max<int64_t>(height, int64_t{t.summary.y} + t.decoder->Height());
  }
  // The first opaque track at the origin sets the canvas instead: a 640x480 background at (0,0)
  // and a 100x100 overlay at (600,400) give 640x480, and the overlay is clipped.
  for (const Track& t : tracks) {
    if (t.summary.x == 0 && t.summary.y == 0 && !t.summary.transparent) {
      width = t.decoder->Width();
      height = t.decoder->Height();
      break;
    }
  }
  // Positions come from the file: a track placed far off would size the canvas from it.
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
    return false;
  }

  tracks_ = std::move(tracks);
  image_.width = static_cast<uint32_t>(width);
  image_.height = static_cast<uint32_t>(height);
  image_.pitch = image_.width * 4;
  // A time of -1 means no picture has been composed yet.
  image_.time = -1;
  buffer_.assign(static_cast<size_t>(image_.pitch) * image_.height, 0);
  image_.pixels = buffer_.data();
  drawOrder_.resize(tracks_.size());
  for (size_t i = 0; i < drawOrder_.size(); ++i)
    drawOrder_[i] = i;
  // Larger layer values are drawn first, so lower values end on top; ties keep stream order.
  std::stable_sort(drawOrder_.begin(), drawOrder_.end(), [this](size_t a, size_t b) {
    return tracks_[a].summary.layer > tracks_[b].summary.layer;
  });
  return true;
}

std::optional<VideoImage> CompositeDecoder::FrameAt(int64_t t) {
  if (single_) return single_->FrameAt(t);
  if (tracks_.empty()) return std::nullopt;
  const auto active = [t](const Track& track) {
    return track.summary.enabled && track.start <= t && t < track.end;
  };
  // When no track is active, the last composed canvas is returned again, so the movie holds its
  // picture between and after tracks.
  if (std::none_of(tracks_.begin(), tracks_.end(), active)) {
    if (image_.time >= 0) return image_;
    return std::nullopt;
  }

  // Cleared to zero each frame, so pixels no track covers stay black with alpha 0.
  std::fill(buffer_.begin(), buffer_.end(), uint8_t{0});
  bool drew = false;
  const int64_t canvasW = image_.width;
  const int64_t canvasH = image_.height;
  for (size_t index : drawOrder_) {
    Track& track = tracks_[index];
    if (!active(track)) continue;
    const std::optional<VideoImage> picture = track.decoder->FrameAt(t);
    if (!picture) continue;
    drew = true;
    const TrackSummary& s = track.summary;
    for (int64_t row = 0; row < picture->height; ++row) {
      const int64_t y = s.y + row;
      if (y < 0 || y >= canvasH) continue;
      const uint8_t* src = picture->pixels + row * picture->pitch;
      uint8_t* dst = buffer_.data() + y * image_.pitch;
      for (int64_t col = 0; col < picture->width; ++col) {
        const int64_t x = s.x + col;
        if (x < 0 || x >= canvasW) continue;
        const uint8_t* p = src + col * 4;
        // Keyed pixels are skipped, so tracks drawn earlier show through.
        if (s.transparent && NearKey(p, s)) continue;
        uint8_t* q = dst + x * 4;
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        // Every pixel a track writes is fully opaque.
        q[3] = 255;
      }
    }
  }
  image_.time = t;
  if (!drew) return std::nullopt;
  return image_;
}

void CompositeDecoder::SetTrackEnabled(int track, bool enabled) {
  // Track numbers start at 1; out-of-range numbers and the single-decoder path are ignored.
  if (single_ || track < 1 || static_cast<size_t>(track) > tracks_.size()) return;
  tracks_[static_cast<size_t>(track) - 1].summary.enabled = enabled;
}

// Counts only the tracks whose decoders opened; 0 before a successful Open.
int CompositeDecoder::TrackCount() {
  if (single_) return 1;
  return static_cast<int>(tracks_.size());
}

}  // namespace qtshim
