#include "video/animationwriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "overlay/overlay.h"
#include "picture/atomicfile.h"
#include "video/ffmpeg.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Reason(int error) {
  char text[256];
  return strerror_r(error, text, sizeof text);
}

// The pixels to encode: the overlays drawn over a copy when picture has them (as the one save
// path draws them); null when memory ran out.
const uint32_t* Overlaid(const uint32_t* pixels, int32_t width, const PictureDescription& picture,
                         std::unique_ptr<uint32_t[]>* copy) {
  if (!picture.Projection.empty() || !HasOverlay(picture.Look)) return pixels;
  const size_t n = size_t(width) * size_t(width);
  copy->reset(new (std::nothrow) uint32_t[n]);
  if (!*copy) return nullptr;
  std::copy(pixels, pixels + n, copy->get());
  return DrawOverlay(copy->get(), width, picture.Region, picture.Look) ? copy->get() : nullptr;
}

}  // namespace

bool AnimationFormatOf(const std::string& output, AnimationFormat* format, std::string* error) {
  const std::string name = Lower(output);
  if (!output.empty() && output.back() == '/') {
    *format = AnimationFormat::PngFolder;
  } else if (EndsWith(name, ".mp4")) {
    *format = AnimationFormat::Mp4;
  } else if (EndsWith(name, ".webm")) {
    *format = AnimationFormat::WebM;
  } else if (EndsWith(name, ".gif")) {
    *format = AnimationFormat::Gif;
  } else {
    *error = "unknown animation format of \"" + output +
             "\": the name must end in .mp4, .webm or .gif, or in / for a folder of PNG frames";
    return false;
  }
  return true;
}

bool NeedsEvenSize(AnimationFormat format) {
  return format == AnimationFormat::Mp4 || format == AnimationFormat::WebM;
}

std::string FrameFileName(int32_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05d.png", int(index));
  return name;
}

namespace {

// What every format does with the frames.
class Sink {
 public:
  virtual ~Sink() = default;
  // Frames are width × height packed pixels; false with *error on failure.
  virtual bool Add(const uint32_t* pixels, const PictureDescription& picture,
                   const SaveControl& control, PictureResult* result, std::string* error) = 0;
  virtual bool Finish(std::string* error) = 0;
  virtual void Discard() = 0;
};

// ---- Video through libavformat/libavcodec, into an AtomicFile ----

// The file's side of FFmpeg's output: its writes and seeks go to the atomic file.
int WritePacket(void* opaque, uint8_t* data, int size) {
  return static_cast<AtomicFile*>(opaque)->Write(data, size_t(size)) ? size : AVERROR(EIO);
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<AtomicFile*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return file->Size() < 0 ? AVERROR(EIO) : file->Size();
  const int64_t at = file->Seek(offset, whence);
  return at < 0 ? AVERROR(EIO) : at;
}

class VideoSink : public Sink {
 public:
  ~VideoSink() override { Release(); }

  bool Open(const std::string& output, AnimationFormat format, int32_t width, int32_t height,
            int32_t fps, const std::string& comment, std::string* error) {
    Name = output;
    Width = width;
    Height = height;
    Format = format;
    std::string missing;
    F = Ffmpeg(&missing);
    if (F == nullptr) {
      *error = "Cannot write \"" + output + "\": FFmpeg's libraries cannot be loaded: " + missing;
      return false;
    }
    // The encoders' own chatter (settings, statistics) would fill the terminal; every failure
    // comes back through the error instead.
    F->av_log_set_level(AV_LOG_QUIET);
    if (!File.Open(output)) {
      *error = File.Error();
      return false;
    }
    const char* container = format == AnimationFormat::Mp4    ? "mp4"
                            : format == AnimationFormat::WebM ? "webm"
                                                              : "gif";
    const char* encoderName = format == AnimationFormat::Mp4    ? "libx264"
                              : format == AnimationFormat::WebM ? "libvpx-vp9"
                                                                : "gif";
    if (F->avformat_alloc_output_context2(&Muxer, nullptr, container, nullptr) < 0 || !Muxer)
      return Fail(std::string("this FFmpeg cannot write ") + container, error);
    const AVCodec* encoder = F->avcodec_find_encoder_by_name(encoderName);
    if (encoder == nullptr)
      return Fail(std::string("this FFmpeg has no ") + encoderName + " encoder", error);
    Encoder = F->avcodec_alloc_context3(encoder);
    Packet = F->av_packet_alloc();
    Frame = F->av_frame_alloc();
    if (!Encoder || !Packet || !Frame) return Fail("not enough memory", error);
    Encoder->width = width;
    Encoder->height = height;
    // One tick a frame: every frame lasts exactly 1/fps.
    Encoder->time_base = AVRational{1, fps};
    Encoder->framerate = AVRational{fps, 1};
    Encoder->sample_aspect_ratio = AVRational{1, 1};
    if (format == AnimationFormat::Gif) {
      Encoder->pix_fmt = AV_PIX_FMT_PAL8;
    } else {
      Encoder->pix_fmt = AV_PIX_FMT_YUV420P;
      // The frames are sRGB: tagged as BT.709 in the studio range, the form players expect.
      Encoder->color_range = AVCOL_RANGE_MPEG;
      Encoder->colorspace = AVCOL_SPC_BT709;
      Encoder->color_primaries = AVCOL_PRI_BT709;
      Encoder->color_trc = AVCOL_TRC_IEC61966_2_1;
      Encoder->thread_count = 0;  // FFmpeg's choice: one per core
    }
    if (format == AnimationFormat::Mp4) {
      // A constant quality of 16 is near lossless to the eye; "veryfast" keeps encoding well
      // below the render's time.
      F->av_opt_set(Encoder->priv_data, "crf", "16", 0);
      F->av_opt_set(Encoder->priv_data, "preset", "veryfast", 0);
    } else if (format == AnimationFormat::WebM) {
      // Constant quality (no bit rate); "good" with cpu-used 5 and row threads is the quick
      // end of VP9's two-pass-free modes.
      Encoder->bit_rate = 0;
      F->av_opt_set(Encoder->priv_data, "crf", "20", 0);
      F->av_opt_set(Encoder->priv_data, "deadline", "good", 0);
      F->av_opt_set(Encoder->priv_data, "cpu-used", "5", 0);
      F->av_opt_set(Encoder->priv_data, "row-mt", "1", 0);
    }
    if (Muxer->oformat->flags & AVFMT_GLOBALHEADER) Encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int status = F->avcodec_open2(Encoder, encoder, nullptr); status < 0)
      return Fail(std::string("cannot start the ") + encoderName + " encoder: " + AvReason(status),
                  error);
    Stream = F->avformat_new_stream(Muxer, nullptr);
    if (!Stream) return Fail("not enough memory", error);
    F->avcodec_parameters_from_context(Stream->codecpar, Encoder);
    Stream->time_base = Encoder->time_base;
    Stream->avg_frame_rate = Encoder->framerate;
    Stream->r_frame_rate = Encoder->framerate;
    if (!comment.empty()) F->av_dict_set(&Muxer->metadata, "comment", comment.c_str(), 0);
    constexpr int IoBufferSize = 1 << 16;
    auto* buffer = static_cast<uint8_t*>(F->av_malloc(IoBufferSize));
    if (buffer)
      Io = F->avio_alloc_context(buffer, IoBufferSize, 1, &File, nullptr, WritePacket, SeekPacket);
    if (!Io) {
      F->av_free(buffer);
      return Fail("not enough memory", error);
    }
    Muxer->pb = Io;
    Muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (format == AnimationFormat::Gif ? !OpenPalette(fps, error) : !OpenConverter(error))
      return false;
    if (const int status = F->avformat_write_header(Muxer, nullptr); status < 0)
      return Fail(AvReason(status), error);
    return true;
  }

  bool Add(const uint32_t* pixels, const PictureDescription& picture, const SaveControl& control,
           PictureResult* result, std::string* error) override {
    if (control.Cancel && control.Cancel->load()) {
      *result = PictureResult::Cancelled;
      return false;
    }
    std::unique_ptr<uint32_t[]> copy;
    const uint32_t* shown = Overlaid(pixels, Width, picture, &copy);
    if (shown == nullptr) return Fail("not enough memory to draw the overlays", error);
    const uint8_t* source[4] = {reinterpret_cast<const uint8_t*>(shown), nullptr, nullptr, nullptr};
    const int stride[4] = {int(Width) * 4, 0, 0, 0};
    if (Format == AnimationFormat::Gif) {
      // The palette is computed from all frames: they wait in the filter graph until the end.
      AVFrame* frame = F->av_frame_alloc();
      if (!frame) return Fail("not enough memory", error);
      frame->format = AV_PIX_FMT_RGB0;
      frame->width = Width;
      frame->height = Height;
      frame->pts = Next++;
      int status = F->av_frame_get_buffer(frame, 0);
      if (status >= 0) {
        F->av_image_copy(frame->data, frame->linesize, source, stride, AV_PIX_FMT_RGB0, Width,
                         Height);
        status = F->av_buffersrc_add_frame_flags(Source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
      }
      F->av_frame_free(&frame);
      if (status < 0) return Fail(AvReason(status), error);
      return Drain(false, error);
    }
    if (const int status = F->av_frame_make_writable(Frame); status < 0)
      return Fail(AvReason(status), error);
    F->sws_scale(Converter, source, stride, 0, Height, Frame->data, Frame->linesize);
    Frame->pts = Next++;
    return Encode(Frame, error);
  }

  bool Finish(std::string* error) override {
    if (Format == AnimationFormat::Gif) {
      if (const int status = F->av_buffersrc_add_frame_flags(Source, nullptr, 0); status < 0)
        return Fail(AvReason(status), error);
      if (!Drain(true, error)) return false;
    }
    if (!Encode(nullptr, error)) return false;
    if (const int status = F->av_write_trailer(Muxer); status < 0)
      return Fail(AvReason(status), error);
    F->avio_flush(Io);
    if (Io->error < 0) return Fail(AvReason(Io->error), error);
    Release();
    if (!File.Commit()) {
      *error = File.Error();
      return false;
    }
    return true;
  }

  void Discard() override {
    Release();
    File.Discard();
  }

 private:
  std::string AvReason(int error) const {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    F->av_strerror(error, text, sizeof text);
    return text;
  }

  // The reason, or the file's own when a write failed (a full disk says so).
  bool Fail(const std::string& reason, std::string* error) {
    *error = !File.Error().empty() ? File.Error() : "Cannot write \"" + Name + "\": " + reason;
    Discard();
    return false;
  }

  bool OpenConverter(std::string* error) {
    Frame->format = AV_PIX_FMT_YUV420P;
    Frame->width = Width;
    Frame->height = Height;
    if (const int status = F->av_frame_get_buffer(Frame, 0); status < 0)
      return Fail(AvReason(status), error);
    Converter =
        F->sws_getContext(Width, Height, AV_PIX_FMT_RGB0, Width, Height, AV_PIX_FMT_YUV420P,
                          SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP,
                          nullptr, nullptr, nullptr);
    if (!Converter) return Fail("cannot convert the frames to YUV", error);
    // Full-range RGB in, BT.709 studio range out, as the stream is tagged. The full chroma
    // steps keep flat colours exact, which the quick ones shift by a few levels.
    F->sws_setColorspaceDetails(Converter, F->sws_getCoefficients(SWS_CS_ITU709), 1,
                                F->sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    return true;
  }

  // buffer → split → palettegen (one palette of all frames) → paletteuse (dithered) → sink.
  bool OpenPalette(int32_t fps, std::string* error) {
    Graph = F->avfilter_graph_alloc();
    if (!Graph) return Fail("not enough memory", error);
    char arguments[160];
    std::snprintf(arguments, sizeof arguments,
                  "video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=1/1", int(Width),
                  int(Height), int(AV_PIX_FMT_RGB0), int(fps));
    int status = F->avfilter_graph_create_filter(&Source, F->avfilter_get_by_name("buffer"), "in",
                                                 arguments, nullptr, Graph);
    if (status >= 0)
      status = F->avfilter_graph_create_filter(&Output, F->avfilter_get_by_name("buffersink"),
                                               "out", nullptr, nullptr, Graph);
    const AVPixelFormat pal8[] = {AV_PIX_FMT_PAL8, AV_PIX_FMT_NONE};
    if (status >= 0)
      status = F->av_opt_set_bin(Output, "pix_fmts", reinterpret_cast<const uint8_t*>(pal8),
                                 int(sizeof pal8[0]), AV_OPT_SEARCH_CHILDREN);
    AVFilterInOut* inputs = F->avfilter_inout_alloc();
    AVFilterInOut* outputs = F->avfilter_inout_alloc();
    if (status >= 0 && inputs && outputs) {
      outputs->name = F->av_strdup("in");
      outputs->filter_ctx = Source;
      inputs->name = F->av_strdup("out");
      inputs->filter_ctx = Output;
      status = F->avfilter_graph_parse_ptr(
          Graph, "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=sierra2_4a",
          &inputs, &outputs, nullptr);
      if (status >= 0) status = F->avfilter_graph_config(Graph, nullptr);
    } else if (status >= 0) {
      status = AVERROR(ENOMEM);
    }
    F->avfilter_inout_free(&inputs);
    F->avfilter_inout_free(&outputs);
    if (status < 0) return Fail("cannot compute the palette: " + AvReason(status), error);
    return true;
  }

  // Passes the frames that the palette graph has finished to the encoder; at the end (last),
  // all of them.
  bool Drain(bool last, std::string* error) {
    for (;;) {
      AVFrame* frame = F->av_frame_alloc();
      if (!frame) return Fail("not enough memory", error);
      const int status = F->av_buffersink_get_frame(Output, frame);
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
        F->av_frame_free(&frame);
        return status == AVERROR_EOF || !last || Fail("the palette's frames did not end", error);
      }
      if (status < 0) {
        F->av_frame_free(&frame);
        return Fail(AvReason(status), error);
      }
      const bool ok = Encode(frame, error);
      F->av_frame_free(&frame);
      if (!ok) return false;
    }
  }

  // Sends frame (null: the end) to the encoder and its packets to the file.
  bool Encode(AVFrame* frame, std::string* error) {
    if (const int status = F->avcodec_send_frame(Encoder, frame); status < 0)
      return Fail(AvReason(status), error);
    for (;;) {
      const int status = F->avcodec_receive_packet(Encoder, Packet);
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
      if (status < 0) return Fail(AvReason(status), error);
      F->av_packet_rescale_ts(Packet, Encoder->time_base, Stream->time_base);
      Packet->stream_index = Stream->index;
      if (const int written = F->av_interleaved_write_frame(Muxer, Packet); written < 0)
        return Fail(AvReason(written), error);
    }
  }

  void Release() {
    if (F == nullptr) return;
    F->avfilter_graph_free(&Graph);
    Source = Output = nullptr;
    F->sws_freeContext(Converter);
    Converter = nullptr;
    F->av_frame_free(&Frame);
    F->av_packet_free(&Packet);
    F->avcodec_free_context(&Encoder);
    if (Io) {
      F->av_freep(&Io->buffer);
      F->avio_context_free(&Io);
    }
    if (Muxer) {
      Muxer->pb = nullptr;
      F->avformat_free_context(Muxer);
      Muxer = nullptr;
    }
  }

  const FfmpegLibraries* F = nullptr;
  std::string Name;
  AnimationFormat Format = AnimationFormat::Mp4;
  int32_t Width = 0, Height = 0;
  int64_t Next = 0;
  AtomicFile File;
  AVFormatContext* Muxer = nullptr;
  AVCodecContext* Encoder = nullptr;
  AVStream* Stream = nullptr;
  AVIOContext* Io = nullptr;
  AVPacket* Packet = nullptr;
  AVFrame* Frame = nullptr;
  SwsContext* Converter = nullptr;
  AVFilterGraph* Graph = nullptr;
  AVFilterContext* Source = nullptr;
  AVFilterContext* Output = nullptr;
};

// ---- A folder of PNG frames ----

// The frames are written into a hidden sibling folder, made for this animation, which takes
// the target's place only at the end: so an earlier folder of frames stays whole until then,
// and a cancel or a failure removes only the sibling. Where the target exists it must hold
// nothing but frames (FrameFileName), so that no file of the user's is ever lost with the old
// frames; the two folders are swapped in one step (RENAME_EXCHANGE) and the old frames then
// removed. A process killed outright (SIGKILL, power loss) may leave the hidden sibling
// ".chromaplane-frames-<hex>" behind; the target is whole either way.
class FolderSink : public Sink {
 public:
  ~FolderSink() override { Discard(); }

  bool Open(const std::string& output, std::string* error) {
    Name = output;
    Target = output;
    while (Target.size() > 1 && Target.back() == '/') Target.pop_back();
    const size_t slash = Target.find_last_of('/');
    const std::string parent =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : Target.substr(0, slash));
    struct stat st {};
    if (lstat(Target.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return Fail("it exists and is not a folder", error);
      std::string other;
      if (!OnlyFrames(Target, &other))
        return Fail("the folder holds \"" + other +
                        "\", which is not a frame: choose an empty or a new folder",
                    error);
      Exists = true;
      Mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
      return Fail(Reason(errno), error);
    }
    std::mt19937_64 random{std::random_device{}() ^ uint64_t(getpid())};
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
      const std::string temp = parent + "/.chromaplane-frames-" + suffix;
      // 0777 under the umask: a new folder gets the user's usual permissions.
      if (mkdir(temp.c_str(), 0777) == 0) {
        Temp = temp;
        return true;
      }
      if (errno != EEXIST) return Fail(Reason(errno), error);
    }
    return Fail("no free temporary name", error);
  }

  bool Add(const uint32_t* pixels, const PictureDescription& picture, const SaveControl& control,
           PictureResult* result, std::string* error) override {
    const std::string file = Temp + "/" + FrameFileName(++Count);
    std::string reason;
    *result = SavePicture(file, pixels, Width, Height, picture, control, &reason);
    if (*result == PictureResult::Done) return true;
    if (*result == PictureResult::Failed) {
      // The frame's own message names the hidden folder; the user asked for the target.
      const std::string prefix = "Cannot write \"" + file + "\": ";
      Fail(reason.compare(0, prefix.size(), prefix) == 0 ? reason.substr(prefix.size()) : reason,
           error);
    } else {
      Discard();
    }
    return false;
  }

  bool Finish(std::string* error) override {
    if (Exists && chmod(Temp.c_str(), Mode) != 0) return Fail(Reason(errno), error);
    if (!Exists) {
      if (rename(Temp.c_str(), Target.c_str()) != 0) return Fail(Reason(errno), error);
      Temp.clear();
    } else if (renameat2(AT_FDCWD, Temp.c_str(), AT_FDCWD, Target.c_str(), RENAME_EXCHANGE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) return Fail(Reason(errno), error);
      // A file system without the swap: the old folder steps aside under a hidden name first,
      // and comes back should the new one not take its place.
      const std::string aside = Temp + "-old";
      if (rename(Target.c_str(), aside.c_str()) != 0) return Fail(Reason(errno), error);
      if (rename(Temp.c_str(), Target.c_str()) != 0) {
        const int reason = errno;
        rename(aside.c_str(), Target.c_str());
        return Fail(Reason(reason), error);
      }
      Temp = aside;
    }
    // Temp now holds the old frames (or nothing).
    Discard();
    return true;
  }

  void Discard() override {
    if (Temp.empty()) return;
    RemoveFrames(Temp);
    rmdir(Temp.c_str());
    Temp.clear();
  }

  int32_t Width = 0, Height = 0;

 private:
  bool Fail(const std::string& reason, std::string* error) {
    *error = "Cannot write \"" + Name + "\": " + reason;
    Discard();
    return false;
  }

  static bool IsFrameName(const std::string& name) {
    if (name.size() != 15 || name.compare(0, 6, "frame-") != 0 || !EndsWith(name, ".png"))
      return false;
    return std::all_of(name.begin() + 6, name.begin() + 11,
                       [](char c) { return c >= '0' && c <= '9'; });
  }

  // Whether folder holds frames only; *other names the first entry that is not one.
  static bool OnlyFrames(const std::string& folder, std::string* other) {
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) {
      *other = Reason(errno);
      return false;
    }
    bool only = true;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      if (!IsFrameName(name) || e->d_type == DT_DIR) {
        *other = name;
        only = false;
        break;
      }
    }
    closedir(d);
    return only;
  }

  static void RemoveFrames(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* e = readdir(d))
      if (IsFrameName(e->d_name)) names.push_back(e->d_name);
    closedir(d);
    for (const std::string& name : names) unlink((folder + "/" + name).c_str());
  }

  std::string Name, Target, Temp;
  bool Exists = false;
  mode_t Mode = 0;
  int32_t Count = 0;
};

}  // namespace

struct AnimationWriter::Impl {
  std::unique_ptr<Sink> Output;
  std::string Error;
  int32_t Frames = 0;
};

AnimationWriter::AnimationWriter() : Self(new Impl) {}
AnimationWriter::~AnimationWriter() {
  Discard();
}

bool AnimationWriter::Open(const std::string& output, int32_t width, int32_t height, int32_t fps,
                           const std::string& comment) {
  Discard();
  Self->Error.clear();
  Self->Frames = 0;
  AnimationFormat format;
  if (!AnimationFormatOf(output, &format, &Self->Error)) {
    Self->Error = "Cannot write \"" + output + "\": " + Self->Error;
    return false;
  }
  if (width < 1 || height < 1 || fps < 1) {
    Self->Error = "Cannot write \"" + output + "\": no frames of that size or rate";
    return false;
  }
  if (NeedsEvenSize(format) && (width % 2 != 0 || height % 2 != 0)) {
    Self->Error = "Cannot write \"" + output +
                  "\": the width and height of a video must be even, not " + std::to_string(width) +
                  " x " + std::to_string(height);
    return false;
  }
  if (format == AnimationFormat::PngFolder) {
    auto folder = std::make_unique<FolderSink>();
    folder->Width = width;
    folder->Height = height;
    if (!folder->Open(output, &Self->Error)) return false;
    Self->Output = std::move(folder);
    return true;
  }
  auto video = std::make_unique<VideoSink>();
  if (!video->Open(output, format, width, height, fps, comment, &Self->Error)) return false;
  Self->Output = std::move(video);
  return true;
}

PictureResult AnimationWriter::AddFrame(const uint32_t* pixels, const PictureDescription& picture,
                                        const SaveControl& control) {
  if (!Self->Output) {
    if (Self->Error.empty()) Self->Error = "the animation is not open";
    return PictureResult::Failed;
  }
  PictureResult result = PictureResult::Failed;
  if (Self->Output->Add(pixels, picture, control, &result, &Self->Error)) {
    ++Self->Frames;
    return PictureResult::Done;
  }
  Self->Output.reset();
  return result == PictureResult::Cancelled ? PictureResult::Cancelled : PictureResult::Failed;
}

bool AnimationWriter::Commit() {
  if (!Self->Output) {
    if (Self->Error.empty()) Self->Error = "the animation is not open";
    return false;
  }
  const bool done = Self->Output->Finish(&Self->Error);
  Self->Output.reset();
  return done;
}

void AnimationWriter::Discard() {
  if (Self->Output) Self->Output->Discard();
  Self->Output.reset();
}

const std::string& AnimationWriter::Error() const {
  return Self->Error;
}

int32_t AnimationWriter::Frames() const {
  return Self->Frames;
}
