#include "picture/picturetext.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const std::string* Find(const PngTextChunks& chunks, const char* keyword) {
  for (const auto& chunk : chunks)
    if (chunk.first == keyword) return &chunk.second;
  return nullptr;
}

}  // namespace

PngTextChunks DescribePicture(const std::string& formula, const PlaneRegion& region) {
  return {{FormulaKeyword, formula},
          {CenterKeyword, WritePoint(region.Center)},
          {ExtentKeyword, ExactNumber(region.HalfWidth)}};
}

bool ReadDescription(const PngTextChunks& chunks, int width, std::string* formula,
                     PlaneRegion* region, std::string* error) {
  const std::string* text = Find(chunks, FormulaKeyword);
  const std::string* center = Find(chunks, CenterKeyword);
  const std::string* extent = Find(chunks, ExtentKeyword);
  if (text == nullptr) {
    *error = "it holds no Chromaplane formula.";
    return false;
  }
  if (center == nullptr || extent == nullptr) {
    *error = "it holds a formula but no region.";
    return false;
  }
  PlaneRegion read;
  if (!ReadPoint(*center, &read.Center) || !ReadNumber(*extent, &read.HalfWidth) ||
      CheckRegion(read, width) != RegionProblem::None) {
    *error = "its region (centre " + *center + ", half-width " + *extent + ") cannot be shown.";
    return false;
  }
  *formula = *text;
  *region = read;
  return true;
}

void DescribeLook(const PictureLook& look, PngTextChunks* chunks) {
  const ColourOptions& colours = look.Colours;
  if (colours.Kind != Colouring::Classic)
    chunks->emplace_back(ColouringKeyword, ColouringName(colours.Kind));
  if (colours.Kind == Colouring::PhasePortrait)
    chunks->emplace_back(PhaseLinesKeyword, std::to_string(colours.PhaseLines));
  if (look.Axes) chunks->emplace_back(AxesKeyword, "1");
  if (look.Legend) chunks->emplace_back(LegendKeyword, "1");
}

PictureLook ReadLook(const PngTextChunks& chunks) {
  PictureLook look;
  if (const std::string* name = Find(chunks, ColouringKeyword))
    ParseColouring(*name, &look.Colours.Kind);
  if (const std::string* lines = Find(chunks, PhaseLinesKeyword)) {
    char* end = nullptr;
    const long n = std::strtol(lines->c_str(), &end, 10);
    if (!lines->empty() && *end == '\0' && n >= 0 && n <= MaxPhaseLines)
      look.Colours.PhaseLines = static_cast<int32_t>(n);
  }
  const std::string* axes = Find(chunks, AxesKeyword);
  look.Axes = axes != nullptr && *axes == "1";
  const std::string* legend = Find(chunks, LegendKeyword);
  look.Legend = legend != nullptr && *legend == "1";
  return look;
}
