#pragma once

// Owners for FFmpeg's C handles, so every early return frees what was opened.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace port {

struct AVFormatContextCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct AVCodecContextFreer {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct AVFrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct AVPacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwrContextFreer {
  void operator()(SwrContext* context) const { swr_free(&context); }
};

using AVFormatContextPtr = std::unique_ptr<AVFormatContext, AVFormatContextCloser>;
using AVCodecContextPtr = std::unique_ptr<AVCodecContext, AVCodecContextFreer>;
using AVFramePtr = std::unique_ptr<AVFrame, AVFrameFreer>;
using AVPacketPtr = std::unique_ptr<AVPacket, AVPacketFreer>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextFreer>;

}  // namespace port
