#ifndef CHROMAPLANE_VIDEO_ANIMATION_H
#define CHROMAPLANE_VIDEO_ANIMATION_H

// An animation of the model's formula: one or more declared parameters swept linearly from a
// first to a last value, each frame rendered through the one picture pipeline (the same
// renders as a still) and written by AnimationWriter. The window's "Save animation…" and
// chromaplane-cli animate both call WriteAnimation, so that the same settings give the same
// file. Toolkit-free.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formula/complex.h"
#include "formula/parameters.h"
#include "model/chromaplane.h"
#include "model/picturerender.h"
#include "model/renderengine.h"
#include "picture/picturetext.h"

// One parameter's sweep: From at the first frame, To at the last, linear in between.
struct ParameterSweep {
  std::string Name;  // a declared parameter, in any letter case
  Complex From{0.0, 0.0};
  Complex To{0.0, 0.0};
};

constexpr int32_t DefaultAnimationFrames = 120;
constexpr int32_t DefaultAnimationFps = 30;
// Frames are numbered with five digits in a folder of PNG frames.
constexpr int32_t MaxAnimationFrames = 50000;
constexpr int32_t MaxAnimationFps = 240;

struct AnimationSweep {
  std::vector<ParameterSweep> Sweeps;
  int32_t Frames = DefaultAnimationFrames;  // from From to To, both ends included
  int32_t Fps = DefaultAnimationFps;
  // There and back: after the Frames from From to To, the same values back down towards From.
  // The end (To) is shown once and From is not repeated at the end, so that a player that
  // loops (a GIF does) moves evenly through the turn at either end: 2 × Frames - 2 frames in
  // all (Frames when Frames < 2).
  bool Bounce = false;
};

// The number of frames the file holds.
int32_t AnimationLength(const AnimationSweep& sweep);

// Where frame (0 to AnimationLength - 1) stands between From (0) and To (1): step / (Frames - 1)
// of the step counted there or back; 0 when Frames is 1.
double SweepPosition(const AnimationSweep& sweep, int32_t frame);

// The value at position t: (1 - t) From + t To, part by part, exactly From at 0 and exactly To
// at 1.
Complex SweepValue(const ParameterSweep& sweep, double t);

// The parameters of frame: base (the declared set, with the values of the parameters that do
// not sweep) with each swept parameter's value at that frame. Sweeps name declared parameters
// (CheckSweeps).
ParameterSet FrameParameters(const ParameterSet& base, const AnimationSweep& sweep, int32_t frame);

// "" when every sweep names a declared parameter of base, once; else why not ("parameter 'b'
// is not declared", "parameter 'a' is swept twice").
std::string CheckSweeps(const ParameterSet& base, const AnimationSweep& sweep);

// The text of the video's comment tag: "Chromaplane animation", then the texts a saved
// picture of the first frame carries (DescribePicture: formula, region, look, sphere, the
// declared parameters), then the sweep, one "key: value" a line, numbers written exactly:
//   Chromaplane animation
//   ChromaplaneFormula: z^3-a
//   ChromaplaneCenter: 0,0
//   ChromaplaneExtent: 3
//   ChromaplaneParameters: a=0
//   ChromaplaneSweep: a=0:1
//   ChromaplaneFrames: 120
//   ChromaplaneFps: 30
//   ChromaplaneBounce: 0
std::string AnimationComment(const PictureDescription& picture, const AnimationSweep& sweep);

// What each frame shows besides the parameters.
struct AnimationPicture {
  enum class Kind { Square, Sphere, SphereMap } Picture = Kind::Square;
  int32_t Width = 512;  // the square or the sphere's view is Width × Width, the map Width × Width/2
  double ViewLatitude = 0.0, ViewLongitude = 0.0;  // for Sphere, the point in front in degrees
};

// How the frames are made: render threads and engine (as a render's), cancellation, progress
// in frames written (on the calling thread, after each frame, and with 0 before the first).
struct AnimationControl {
  int32_t Threads = 0;
  RenderEngine Engine = RenderEngine::Auto;
  const std::atomic<bool>* Cancel = nullptr;
  std::function<void(int32_t framesDone, int32_t frames)> Progress;
  // When set, receive the time spent rendering and encoding, in seconds.
  double* RenderSeconds = nullptr;
  double* EncodeSeconds = nullptr;
};

// Renders every frame of sweep from model (its formula compiled with its declared
// parameters, its region and colours set) as picture says, and writes them to output, in the
// format its name asks for (AnimationWriter), with AnimationComment in the video's tag; each
// PNG frame carries the texts of a saved picture with its own parameter values, and overlays
// of look are drawn on flat frames. model's parameters are set back to their values before it
// returns. Done: the file (or folder) is in place. Cancelled or Failed: an earlier file is
// untouched and nothing is left; *error says why on Failed ("Cannot write "NAME": REASON", a
// render's reason, or CheckSweeps's).
PictureResult WriteAnimation(Chromaplane& model, const PictureLook& look,
                             const AnimationPicture& picture, const AnimationSweep& sweep,
                             const std::string& output, const AnimationControl& control,
                             std::string* error);

#endif
