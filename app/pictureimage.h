#ifndef CHROMAPLANE_APP_PICTUREIMAGE_H
#define CHROMAPLANE_APP_PICTUREIMAGE_H

// The Qt side of the renderer: packed pixels to the 24-bit picture that the window shows.

#include <QImage>
#include <cstdint>

// The W × H picture of a packed-pixel buffer (top row first): QImage::Format_BGR888, bytes
// blue, green, red; the alpha byte is dropped. A null image when W or H is below 1.
QImage PixelsToPicture(const uint32_t* pixels, int32_t width, int32_t height);

#endif
