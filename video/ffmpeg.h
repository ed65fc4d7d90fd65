#ifndef CHROMAPLANE_VIDEO_FFMPEG_H
#define CHROMAPLANE_VIDEO_FFMPEG_H

// FFmpeg's libraries, loaded when the first animation is written rather than when the program
// starts: linked in, they bring some 120 further libraries (every codec's) into each run of
// chromaplane-cli and the window, costing a tenth of a second or more at every start and a
// few hundred megabytes of address space, for the one command that writes video. The
// functions are those of the headers the program was built with, taken from the libraries of
// the same major versions (the sonames), so a call cannot meet another ABI.

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// clang-format off
#define CHROMAPLANE_FFMPEG_FUNCTIONS(X) \
  X(avutil, av_log_set_level) X(avutil, av_strerror) X(avutil, av_malloc) X(avutil, av_free) \
  X(avutil, av_freep) X(avutil, av_strdup) X(avutil, av_dict_set) X(avutil, av_opt_set) \
  X(avutil, av_opt_set_bin) X(avutil, av_frame_alloc) X(avutil, av_frame_free) \
  X(avutil, av_frame_get_buffer) X(avutil, av_frame_make_writable) X(avutil, av_image_copy) \
  X(avcodec, avcodec_find_encoder_by_name) X(avcodec, avcodec_alloc_context3) \
  X(avcodec, avcodec_open2) X(avcodec, avcodec_free_context) \
  X(avcodec, avcodec_parameters_from_context) X(avcodec, avcodec_send_frame) \
  X(avcodec, avcodec_receive_packet) X(avcodec, av_packet_alloc) X(avcodec, av_packet_free) \
  X(avcodec, av_packet_rescale_ts) \
  X(avformat, avformat_alloc_output_context2) X(avformat, avformat_new_stream) \
  X(avformat, avformat_write_header) X(avformat, av_interleaved_write_frame) \
  X(avformat, av_write_trailer) X(avformat, avformat_free_context) \
  X(avformat, avio_alloc_context) X(avformat, avio_context_free) X(avformat, avio_flush) \
  X(avfilter, avfilter_graph_alloc) X(avfilter, avfilter_graph_free) \
  X(avfilter, avfilter_get_by_name) X(avfilter, avfilter_graph_create_filter) \
  X(avfilter, avfilter_graph_parse_ptr) X(avfilter, avfilter_graph_config) \
  X(avfilter, avfilter_inout_alloc) X(avfilter, avfilter_inout_free) \
  X(avfilter, av_buffersrc_add_frame_flags) X(avfilter, av_buffersink_get_frame) \
  X(swscale, sws_getContext) X(swscale, sws_freeContext) X(swscale, sws_scale) \
  X(swscale, sws_setColorspaceDetails) X(swscale, sws_getCoefficients)
// clang-format on

struct FfmpegLibraries {
#define CHROMAPLANE_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
  CHROMAPLANE_FFMPEG_FUNCTIONS(CHROMAPLANE_FFMPEG_MEMBER)
#undef CHROMAPLANE_FFMPEG_MEMBER
};

// The libraries, loaded on the first call (from any thread); null when one of them or one of
// its functions is missing, with *error saying which ("libavcodec.so.59: cannot open shared
// object file: ..."). Once loaded they stay for the life of the process.
const FfmpegLibraries* Ffmpeg(std::string* error);

#endif
