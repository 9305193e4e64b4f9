/*
 * Converts decoded library frames into packed BGRA through a scaler that is kept between calls.
 * PlainFormat turns the JPEG YUV formats into their plain counterparts and reports that they are
 * full range. ConvertToBgra then gets or reuses a scaler for the frame's size and format. It marks
 * the source as full range when either the format or the frame's colour range says so, and scales
 * the whole frame into one plane.
 */
#include "movies/picture_convert.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace qtshim {
namespace {

// Point sampling keeps palettised pixels exact when a frame is scaled; the other flags keep
// colours exact.
constexpr int kScaleFlags = SWS_POINT | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND;

// The JPEG formats are the plain YUV ones at full range; the scaler wants them said that way.
AVPixelFormat PlainFormat(AVPixelFormat f, bool& fullRange) {
  // Set for the five JPEG formats below and cleared again in the default case.
  fullRange = true;
  switch (f) {
    case AV_PIX_FMT_YUVJ420P:
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      return AV_PIX_FMT_YUV411P;
    default:
      fullRange = false;
      return f;
  }
}

}  // namespace

bool ConvertToBgra(const AVFrame& frame, port::SwsContextPtr& scaler, uint8_t* dst, int width,
                   int height) {
  bool fullRange = false;
  const AVPixelFormat format = PlainFormat(static_cast<AVPixelFormat>(frame.format), fullRange);
  // sws_getCachedContext reuses the context it is given when the parameters match, and otherwise
  // frees it and makes a new one. Releasing first hands ownership over, and reset takes back the
  // result, which is null on failure.
  scaler.reset(sws_getCachedContext(scaler.release(), frame.width, frame.height, format, width,
                                    height, AV_PIX_FMT_BGRA, kScaleFlags, nullptr, nullptr,
                                    nullptr));
  if (!scaler) return false;
  if (fullRange || frame.color_range == AVCOL_RANGE_JPEG) {
    int* inTable = nullptr;
    int* outTable = nullptr;
    int srcRange = 0;
    int dstRange = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    if (sws_getColorspaceDetails(scaler.get(), &inTable, &srcRange, &outTable, &dstRange,
                                 &brightness, &contrast, &saturation) >= 0) {
      // Only the source range changes to full (1); the tables and the other settings stay as read.
      sws_setColorspaceDetails(scaler.get(), inTable, 1, outTable, dstRange, brightness, contrast,
                               saturation);
    }
  }
  // BGRA is packed into a single plane; a stride of width * 4 matches the pitch of the caller's
  // picture.
  uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
  const int strides[4] = {width * 4, 0, 0, 0};
  // sws_scale returns the height of the output it wrote, so a positive value means rows were
  // written.
  return sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) > 0;
}

}  // namespace qtshim
