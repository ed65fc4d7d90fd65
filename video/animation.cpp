/*
 * Renders a parameter sweep frame by frame and hands each picture to an AnimationWriter, which
 * builds the video file. WriteAnimation drives it all: it checks the sweeps, opens the writer with
 * a text that describes the animation, then for each frame computes the parameter values, sets
 * them in the model, renders and adds the picture, and commits at the end. Values are always
 * computed from a copy of the parameters taken at the start, never from the previous frame. The
 * model is changed in place during the run, and its parameter values are put back on every way
 * out.
 */
#include "video/animation.h"

#include <chrono>
#include <memory>

#include "model/parametertext.h"
#include "model/riemannsphere.h"
#include "model/spheremap.h"
#include "overlay/overlay.h"
#include "picture/utf8.h"
#include "video/animationwriter.h"

// A bounce runs forward and back without repeating either end, so that a looping player does not
// pause there: 5 frames play as 0 1 2 3 4 3 2 1, which is 2 × 5 - 2 = 8. Below 2 frames there is
// nothing to return through, and the formula would give 0 for a single frame.
int32_t AnimationLength(const AnimationSweep& sweep) {
  return sweep.Bounce && sweep.Frames >= 2 ? 2 * sweep.Frames - 2 : sweep.Frames;
}

// Maps a frame to a position from 0 to 1, mirrored after the last forward frame. With 5 frames,
// last is 4 and frame 6 becomes step 2, position 0.5. Fewer than 2 frames would divide by zero, so
// they stay at the start. frame has to lie below AnimationLength.
double SweepPosition(const AnimationSweep& sweep, int32_t frame) {
  if (sweep.Frames < 2) return 0.0;
  const int32_t last = sweep.Frames - 1;
  const int32_t step = frame <= last ? frame : 2 * last - frame;
  return double(step) / double(last);
}

Complex SweepValue(const ParameterSweep& sweep, double t) {
  // The two ends exactly, whatever the rounding of the blend in between.
  if (t == 0.0) return sweep.From;
  if (t == 1.0) return sweep.To;
  return Complex{(1.0 - t) * sweep.From.re + t * sweep.To.re,
                 (1.0 - t) * sweep.From.im + t * sweep.To.im};
}

// Parameters that are not swept keep their base value. Each name has to be declared in base, which
// CheckSweeps establishes beforehand; the index from Find is used here unchecked.
ParameterSet FrameParameters(const ParameterSet& base, const AnimationSweep& sweep, int32_t frame) {
  ParameterSet parameters = base;
  const double t = SweepPosition(sweep, frame);
  for (const ParameterSweep& s : sweep.Sweeps)
    parameters.SetValue(parameters.Find(s.Name), SweepValue(s, t));
  return parameters;
}

// Returns the first problem found, or an empty string when the sweeps can be used. Duplicates are
// found by index; without this check the later sweep would silently overwrite the earlier one in
// FrameParameters.
std::string CheckSweeps(const ParameterSet& base, const AnimationSweep& sweep) {
  std::vector<int32_t> seen;
  for (const ParameterSweep& s : sweep.Sweeps) {
    const int32_t index = base.Find(s.Name);
    if (index < 0) return "parameter '" + s.Name + "' is not declared";
    for (int32_t other : seen)
      if (other == index) return "parameter '" + s.Name + "' is swept twice";
    seen.push_back(index);
  }
  return "";
}

std::string AnimationComment(const PictureDescription& picture, const AnimationSweep& sweep) {
  std::string text = "Chromaplane animation\n";
  for (const auto& [keyword, value] : DescribePicture(picture))
    text += keyword + ": " + value + "\n";
  std::string sweeps;
  // Joins the sweeps as name=from:to with semicolons between them and none at the end.
  for (const ParameterSweep& s : sweep.Sweeps)
    sweeps += (sweeps.empty() ? "" : ";") + s.Name + "=" + WriteParameterValue(s.From) + ":" +
              WriteParameterValue(s.To);
  text += "ChromaplaneSweep: " + sweeps + "\n";
  // Records the forward frame count, not the played length; with the bounce flag below,
  // AnimationLength gives the length again.
  text += "ChromaplaneFrames: " + std::to_string(sweep.Frames) + "\n";
  text += "ChromaplaneFps: " + std::to_string(sweep.Fps) + "\n";
  text += std::string("ChromaplaneBounce: ") + (sweep.Bounce ? "1" : "0");
  return text;
}

namespace {

// A sphere map covers 360 by 180 degrees, so it is half as high as wide, and an odd width rounds
// down. The other kinds are square.
int32_t PictureHeight(const AnimationPicture& picture) {
  return picture.Picture == AnimationPicture::Kind::SphereMap ? picture.Width / 2 : picture.Width;
}

// One frame through the same renders as a still of picture.
PictureResult RenderFrame(Chromaplane& model, const AnimationPicture& picture,
                          const RenderControl& control, std::unique_ptr<uint32_t[]>* pixels,
                          std::string* error) {
  if (picture.Picture == AnimationPicture::Kind::Square)
    return RenderSquare(model, picture.Width, control, {}, pixels, error);
  const PictureRender sphere = [&model, &picture](uint32_t* buffer, const RenderControl& told) {
    if (picture.Picture == AnimationPicture::Kind::SphereMap)
      RenderSphereMap(model, buffer, picture.Width, PictureHeight(picture), told);
    else
      RenderSphereView(model, ViewFrom(picture.ViewLatitude, picture.ViewLongitude), buffer,
                       picture.Width, told);
  };
  return RenderIntoNewBuffer(picture.Width, PictureHeight(picture), control, {}, sphere, pixels,
                             error);
}

// What a saved still of the frame with parameters says about itself.
PictureDescription Describe(const Chromaplane& model, const PictureLook& look,
                            const AnimationPicture& picture, const ParameterSet& parameters) {
  // The parameters come from the caller and not from the model, so frame 0 can be described before
  // its values have been set. A square picture leaves the projection untouched.
  PictureDescription description;
  description.Formula = ToUtf8(model.Compiler.Source);
  description.Region = model.Region();
  description.Look = look;
  if (picture.Picture == AnimationPicture::Kind::Sphere) {
    description.Projection = "orthographic";
    description.ViewFront = Complex{picture.ViewLatitude, picture.ViewLongitude};
  } else if (picture.Picture == AnimationPicture::Kind::SphereMap) {
    description.Projection = "equirectangular";
  }
  description.Parameters = parameters;
  return description;
}

// Sets model's parameter values back to base's when the animation ends, however it ends.
struct RestoreValues {
  Chromaplane& Model;
  // A copy, because the model's own values change with every frame.
  const ParameterSet Base;
  ~RestoreValues() {
    for (int32_t i = 0; i < Base.Count(); ++i) Model.SetParameterValue(i, Base.Value(i));
  }
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

// error must point to a string, since it is written without a test on failure. Progress and the
// two timing outputs are optional.
PictureResult WriteAnimation(Chromaplane& model, const PictureLook& look,
                             const AnimationPicture& picture, const AnimationSweep& sweep,
                             const std::string& output, const AnimationControl& control,
                             std::string* error) {
  const ParameterSet base = model.Parameters();
  if (const std::string problem = CheckSweeps(base, sweep); !problem.empty()) {
    *error = problem;
    return PictureResult::Failed;
  }
  const int32_t frames = AnimationLength(sweep);
  const bool flat = picture.Picture == AnimationPicture::Kind::Square;
  // The overlays' fonts and labels are laid out before the frames take their memory, as a
  // still's are (the text library ends the process when it runs out).
  if (flat && HasOverlay(look)) LayOutOverlay(model.Region(), picture.Width, look);
  AnimationWriter writer;
  const PictureDescription first = Describe(model, look, picture, FrameParameters(base, sweep, 0));
  if (!writer.Open(output, picture.Width, PictureHeight(picture), sweep.Fps,
                   AnimationComment(first, sweep))) {
    *error = writer.Error();
    return PictureResult::Failed;
  }
  // Created only once the writer is open; the returns above leave the model unchanged and need no
  // restoring.
  RestoreValues restore{model, base};
  RenderControl render;
  render.Threads = control.Threads;
  render.Engine = control.Engine;
  render.Cancel = control.Cancel;
  SaveControl save;
  save.Threads = control.Threads;
  save.Cancel = control.Cancel;
  std::chrono::steady_clock::duration rendering{}, encoding{};
  if (control.Progress) control.Progress(0, frames);
  for (int32_t k = 0; k < frames; ++k) {
    const ParameterSet values = FrameParameters(base, sweep, k);
    // Writes every value, not just the swept ones. The indices match because the set was copied
    // from this model.
    for (int32_t i = 0; i < values.Count(); ++i) model.SetParameterValue(i, values.Value(i));
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<uint32_t[]> pixels;
    const PictureResult rendered = RenderFrame(model, picture, render, &pixels, error);
    const auto t1 = std::chrono::steady_clock::now();
    if (rendered != PictureResult::Done) return rendered;  // the writer discards its file
    const PictureResult added =
        writer.AddFrame(pixels.get(), Describe(model, look, picture, values), save);
    // Booked before the result is looked at: t0 to t1 counts as rendering, and everything from t1
    // until AddFrame returns counts as encoding.
    encoding += std::chrono::steady_clock::now() - t1;
    rendering += t1 - t0;
    if (added != PictureResult::Done) {
      *error = writer.Error();
      return added;
    }
    // Reported after the frame has been added, so the last call says frames of frames while the
    // commit is still to come.
    if (control.Progress) control.Progress(k + 1, frames);
  }
  const auto t2 = std::chrono::steady_clock::now();
  const bool committed = writer.Commit();
  encoding += std::chrono::steady_clock::now() - t2;
  // Filled in even when the commit fails, but left untouched by the earlier returns.
  if (control.RenderSeconds) *control.RenderSeconds = Seconds(rendering);
  if (control.EncodeSeconds) *control.EncodeSeconds = Seconds(encoding);
  if (!committed) {
    *error = writer.Error();
    return PictureResult::Failed;
  }
  return PictureResult::Done;
}
