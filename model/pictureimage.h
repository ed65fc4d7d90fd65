#ifndef CHROMAPLANE_MODEL_PICTUREIMAGE_H
#define CHROMAPLANE_MODEL_PICTUREIMAGE_H

// The Qt side of the renderer, shared by the window and the command-line tool: packed pixels
// to a 24-bit picture, and the picture to a PNG file. Not part of the toolkit-free core.

#include <cstdint>

#include <QImage>
#include <QString>

// The W × H picture of a packed-pixel buffer (top row first): QImage::Format_BGR888, bytes
// blue, green, red; the alpha byte is dropped. A null image when W or H is below 1.
QImage PixelsToPicture(const uint32_t* pixels, int32_t width, int32_t height);

// Writes picture as an 8-bit RGB PNG to fileName, atomically: a temporary file beside it is
// renamed over it only when the whole picture was written, so an earlier file stays whole on
// failure. Returns false and sets *error (a sentence naming the file and the reason).
bool SavePicturePng(const QImage& picture, const QString& fileName, QString* error);

#endif
