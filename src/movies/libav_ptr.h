#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace port {

// Owners for the media library's objects, each freed by its own release call.
struct FormatContextDeleter {
  void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecContextDeleter {
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameDeleter {
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsContextDeleter {
  void operator()(SwsContext* p) const { sws_freeContext(p); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;

// Opens a media file as a local file only: a name such as "http:x" or "pipe:0" is a file name,
// and references inside the file cannot reach any other protocol. Null on failure.
inline FormatContextPtr OpenLocalMediaFile(const std::string& path) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* raw = nullptr;
  const int status = avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (status < 0) return nullptr;
  return FormatContextPtr(raw);
}

// OpenLocalMediaFile, then reads the stream information; null on failure.
inline FormatContextPtr OpenMediaFile(const std::string& path) {
  FormatContextPtr owned = OpenLocalMediaFile(path);
  if (!owned || avformat_find_stream_info(owned.get(), nullptr) < 0) return nullptr;
  return owned;
}

}  // namespace port
