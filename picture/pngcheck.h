#ifndef CHROMAPLANE_PICTURE_PNGCHECK_H
#define CHROMAPLANE_PICTURE_PNGCHECK_H

#include <string>

// Checks that bytes are one whole PNG file: the signature, an IHDR chunk first, every chunk
// within the file with a correct CRC, and IEND last. Returns an empty text when it is, else
// what is wrong: "not a PNG file" when the signature is missing, a sentence beginning
// "damaged:" for everything else.
std::string CheckPngStructure(const std::string& bytes);

#endif
