#ifndef CHROMAPLANE_TESTS_APP_REFERENCE_H
#define CHROMAPLANE_TESTS_APP_REFERENCE_H

#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

#include "app/pictureimage.h"
#include "model/chromaplane.h"

// The picture of formula at width × width, made by a model of its own.
inline QImage Reference(const QString& formula, int width) {
  Chromaplane model;
  model.SetFormula(formula.toStdU16String());
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * width);
  model.RenderPixels(pixels.data(), width, width);
  return PixelsToPicture(pixels.data(), width, width);
}

#endif
