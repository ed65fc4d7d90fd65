#ifndef CHROMAPLANE_VIDEO_ANIMATIONWRITER_H
#define CHROMAPLANE_VIDEO_ANIMATIONWRITER_H

// An animation written frame by frame from the renderer's packed pixels (red in bits 0 to 7,
// green 8 to 15, blue 16 to 23) into a video (H.264 in MP4, VP9 in WebM), a GIF with a palette
// computed from its frames, or a folder of numbered PNG pictures. Like a saved picture, the
// result appears whole at the end or not at all: an earlier file or folder of that name stays
// untouched until Commit, and a failure, a cancel or Discard leaves nothing behind. Encoding
// goes through FFmpeg's libraries. Toolkit-free.

#include <cstdint>
#include <memory>
#include <string>

#include "model/picturerender.h"
#include "picture/picturefile.h"
#include "picture/picturetext.h"

enum class AnimationFormat { Mp4, WebM, Gif, PngFolder };

// The format that output's name asks for: ".mp4", ".webm", ".gif" (in any letter case), or a
// name ending in "/" for a folder of PNG frames. False with *error ("unknown animation format
// ...") otherwise.
bool AnimationFormatOf(const std::string& output, AnimationFormat* format, std::string* error);

// Whether format needs an even width and height (4:2:0 video halves the colour planes).
bool NeedsEvenSize(AnimationFormat format);

// The name of frame number index (from 1) in a folder of PNG frames: "frame-00001.png".
std::string FrameFileName(int32_t index);

class AnimationWriter {
 public:
  AnimationWriter();
  ~AnimationWriter();  // discards what was not committed
  AnimationWriter(const AnimationWriter&) = delete;
  AnimationWriter& operator=(const AnimationWriter&) = delete;

  // Starts an animation of width × height frames at fps frames a second (the time base is
  // exactly 1/fps) in output, in the format its name asks for; comment goes into the
  // container's comment tag (MP4, WebM; GIF has no tag that players show). False with Error()
  // set when the name, the size or the folder does not allow it; nothing is then left behind.
  bool Open(const std::string& output, int32_t width, int32_t height, int32_t fps,
            const std::string& comment);

  // Appends one frame. picture says what it shows: its overlays are drawn over a flat
  // picture (as the one save path draws them), and a PNG frame carries its text chunks.
  // pixels stay as they are. Cancelled (control.Cancel) and Failed discard the animation.
  PictureResult AddFrame(const uint32_t* pixels, const PictureDescription& picture,
                         const SaveControl& control);

  // Ends the streams and puts the animation in place. False with Error() set, everything
  // discarded, when any step fails.
  bool Commit();

  // Drops the animation; an earlier file or folder stays as it was.
  void Discard();

  // "Cannot write "NAME": REASON" after a failure.
  const std::string& Error() const;

  // Frames added so far.
  int32_t Frames() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> Self;
};

#endif
