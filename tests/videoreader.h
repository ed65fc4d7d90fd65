#ifndef CHROMAPLANE_TESTS_VIDEOREADER_H
#define CHROMAPLANE_TESTS_VIDEOREADER_H

// A video reader for the tests: decodes what the animation writer wrote through libavformat
// and libavcodec, separately from the writer's own code, and gives its frames back as packed
// pixels (red in bits 0 to 7, as the renderer packs them), with the stream's size, frame rate
// and the container's comment. Anything it cannot read sets Error.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

struct DecodedVideo {
  int32_t Width = 0, Height = 0;
  AVRational FrameRate{0, 1};  // the stream's average frame rate
  AVRational TimeBase{0, 1};
  std::string Codec;
  std::string Comment;
  std::vector<int64_t> Times;  // each frame's presentation time in TimeBase
  std::vector<std::vector<uint32_t>> Frames;
  std::string Error;
};

inline DecodedVideo DecodeVideo(const std::string& path) {
  DecodedVideo video;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    video.Error = "cannot open " + path;
    return video;
  }
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* converter = nullptr;
  int stream = -1;
  auto take = [&](AVFrame* f) {
    if (!converter) {
      converter = sws_getContext(
          f->width, f->height, AVPixelFormat(f->format), f->width, f->height, AV_PIX_FMT_RGB0,
          SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr,
          nullptr, nullptr);
      if (f->format == AV_PIX_FMT_YUV420P)
        sws_setColorspaceDetails(converter, sws_getCoefficients(SWS_CS_ITU709),
                                 f->color_range == AVCOL_RANGE_JPEG,
                                 sws_getCoefficients(SWS_CS_ITU709), 1, 0, 1 << 16, 1 << 16);
    }
    std::vector<uint32_t> pixels(size_t(f->width) * size_t(f->height));
    uint8_t* out[4] = {reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr, nullptr};
    const int stride[4] = {f->width * 4, 0, 0, 0};
    sws_scale(converter, f->data, f->linesize, 0, f->height, out, stride);
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    video.Frames.push_back(std::move(pixels));
    video.Times.push_back(f->best_effort_timestamp);
  };
  do {
    if (avformat_find_stream_info(format, nullptr) < 0) {
      video.Error = "no stream info";
      break;
    }
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
      video.Error = "no video stream";
      break;
    }
    const AVStream* s = format->streams[stream];
    if (const AVDictionaryEntry* e = av_dict_get(format->metadata, "comment", nullptr, 0))
      video.Comment = e->value;
    video.FrameRate = s->avg_frame_rate;
    video.TimeBase = s->time_base;
    video.Width = s->codecpar->width;
    video.Height = s->codecpar->height;
    const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
    video.Codec = codec ? codec->name : "";
    decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, s->codecpar);
    if (avcodec_open2(decoder, codec, nullptr) < 0) {
      video.Error = "cannot open the decoder";
      break;
    }
    bool end = false;
    while (!end) {
      if (av_read_frame(format, packet) < 0) {
        end = true;
        avcodec_send_packet(decoder, nullptr);
      } else if (packet->stream_index == stream) {
        avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
      } else {
        av_packet_unref(packet);
        continue;
      }
      while (avcodec_receive_frame(decoder, frame) == 0) take(frame);
    }
  } while (false);
  sws_freeContext(converter);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return video;
}

// The peak signal-to-noise ratio of b against a over the three colour channels, in dB.
inline double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8) {
      const double d = double((a[i] >> shift) & 0xFF) - double((b[i] >> shift) & 0xFF);
      sum += d * d;
    }
  const double mse = sum / (3.0 * double(a.size()));
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

#endif
