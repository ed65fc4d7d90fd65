#include "picture/picturetext.h"

#include <cstdint>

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
