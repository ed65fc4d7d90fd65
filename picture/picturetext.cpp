#include "picture/picturetext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/landscapecamera.h"
#include "model/parametertext.h"
#include "model/spheremap.h"
#include "picture/utf8.h"

namespace {

const std::string* Find(const PngTextChunks& chunks, const char* keyword) {
  for (const auto& chunk : chunks)
    if (chunk.first == keyword) return &chunk.second;
  return nullptr;
}

std::string Latin1ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

enum class TextRead { Read, Malformed, TooLong };

// The zlib stream in data from at, inflated to at most MaxTextChunkBytes.
TextRead Inflate(const std::string& data, size_t at, std::string* out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return TextRead::Malformed;
  std::string text(MaxTextChunkBytes + 1, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
  z.avail_in = uInt(data.size() - at);
  z.next_out = reinterpret_cast<Bytef*>(&text[0]);
  z.avail_out = uInt(text.size());
  const int status = inflate(&z, Z_FINISH);
  const size_t size = text.size() - z.avail_out;
  inflateEnd(&z);
  if (size > MaxTextChunkBytes) return TextRead::TooLong;
  if (status != Z_STREAM_END) return TextRead::Malformed;
  text.resize(size);
  *out = std::move(text);
  return TextRead::Read;
}

// The value of a whole text chunk whose keyword ends at nul, as UTF-8.
TextRead TextValue(const std::string& type, const std::string& data, size_t nul,
                   std::string* value) {
  if (type == "tEXt") {
    *value = Latin1ToUtf8(data.substr(nul + 1));
    return TextRead::Read;
  }
  if (type == "zTXt") {
    if (nul + 1 >= data.size() || data[nul + 1] != 0) return TextRead::Malformed;
    std::string latin1;
    const TextRead read = Inflate(data, nul + 2, &latin1);
    if (read == TextRead::Read) *value = Latin1ToUtf8(latin1);
    return read;
  }
  // iTXt: compression flag and method, language tag, translated keyword, text.
  if (nul + 3 > data.size()) return TextRead::Malformed;
  const auto compressed = static_cast<unsigned char>(data[nul + 1]);
  const size_t language = data.find('\0', nul + 3);
  const size_t translated =
      language == std::string::npos ? language : data.find('\0', language + 1);
  if (translated == std::string::npos || compressed > 1 || (compressed == 1 && data[nul + 2] != 0))
    return TextRead::Malformed;
  if (compressed == 0) {
    *value = data.substr(translated + 1);
    return TextRead::Read;
  }
  return Inflate(data, translated + 1, value);
}

std::string ReasonOf(int error) {
  char text[256];
  // The GNU strerror_r: thread-safe, returns the text (not always in text).
  return std::string(strerror_r(error, text, sizeof text)) + ".";
}

// Why a file of mode cannot be read as a picture; empty for a regular file.
std::string NotAFile(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "it is a folder, not a file.";
  if (S_ISFIFO(mode)) return "it is a pipe, not a file.";
  if (S_ISSOCK(mode)) return "it is a socket, not a file.";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file.";
  return "it is not a regular file.";
}

}  // namespace

PngTextChunks DescribePicture(const std::string& formula, const PlaneRegion& region) {
  return {{FormulaKeyword, formula},
          {CenterKeyword, WritePoint(region.Center)},
          {ExtentKeyword, ExactNumber(region.HalfWidth)}};
}

PngTextChunks DescribePicture(const PictureDescription& picture) {
  PngTextChunks chunks = DescribePicture(picture.Formula, picture.Region);
  DescribeLook(picture.Look, &chunks);
  if (!picture.Projection.empty()) chunks.emplace_back(SphereProjectionKeyword, picture.Projection);
  if (picture.ViewFront) chunks.emplace_back(SphereViewKeyword, WritePoint(*picture.ViewFront));
  if (!picture.Landscape.empty()) chunks.emplace_back(LandscapeKeyword, picture.Landscape);
  if (!picture.Parameters.Empty())
    chunks.emplace_back(ParametersKeyword, WriteParameterList(picture.Parameters));
  return chunks;
}

std::string WriteLandscapeView(double elevation, double azimuth, HeightScaling scaling) {
  return WritePoint({elevation, azimuth}) + "," + HeightScalingName(scaling);
}

bool ReadLandscapeView(const std::string& text, double* elevation, double* azimuth,
                       HeightScaling* scaling) {
  const size_t comma = text.rfind(',');
  if (comma == std::string::npos) return false;
  Complex view;
  HeightScaling read;
  if (!ReadPoint(text.substr(0, comma), &view) || !ReadHeightScaling(text.substr(comma + 1), &read))
    return false;
  if (!(view.re >= LandscapeCamera::MinElevation && view.re <= LandscapeCamera::MaxElevation) ||
      !(std::fabs(view.im) <= 360.0))
    return false;
  *elevation = view.re;
  *azimuth = view.im;
  *scaling = read;
  return true;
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
  // Counted as the window counts it, invalid bytes as one character each.
  if (text->size() > size_t(MaxFormulaLength) &&
      FromUtf8(*text).size() > size_t(MaxFormulaLength)) {
    *error = "its formula is longer than the " + std::to_string(MaxFormulaLength) +
             " characters that the formula box holds.";
    return false;
  }
  PlaneRegion read;
  std::string why;
  if (!ReadRegionText(*center, *extent, width, &read, &why)) {
    *error = "its region cannot be shown: " + why + ".";
    return false;
  }
  *formula = *text;
  *region = read;
  return true;
}

bool ReadPictureDescription(const PngSource& source, int width, std::string* formula,
                            PlaneRegion* region, std::string* error, PictureLook* look,
                            SavedSphereView* view, ParameterSet* parameters) {
  // The description first, then the look, which a save writes right after it, then the
  // sphere's view.
  const std::array<const char*, 11> keywords = {
      FormulaKeyword,    CenterKeyword,    ExtentKeyword,    ColouringKeyword,
      PhaseLinesKeyword, AxesKeyword,      LegendKeyword,    SphereProjectionKeyword,
      SphereViewKeyword, LandscapeKeyword, ParametersKeyword};
  // The first readable chunk of each keyword; a too long one counts as read.
  std::array<bool, keywords.size()> found{}, tooLong{};
  std::array<std::string, keywords.size()> values;
  auto described = [&found] { return found[0] && found[1] && found[2]; };
  PngChunkVisitor visitor;
  visitor.Wanted = [&described](const std::string& type, uint32_t length) -> uint32_t {
    const bool text = type == "tEXt" || type == "zTXt" || type == "iTXt";
    // Once the description is read, the run of text chunks it stands in is all there is to
    // read: a picture's pixels are never read for its look.
    if (!text) return described() ? PngChunkVisitor::Stop : 0;
    // Of a chunk too large to read, only the keyword (at most 79 bytes and a NUL).
    return length <= MaxTextChunkBytes ? length : 80;
  };
  visitor.Take = [&](const std::string& type, uint32_t length, const std::string& data) {
    const size_t nul = data.find('\0');
    if (nul == std::string::npos) return true;
    size_t k = 0;
    while (k < keywords.size() && data.compare(0, nul, keywords[k]) != 0) ++k;
    if (k == keywords.size() || found[k]) return true;
    TextRead read =
        data.size() < length ? TextRead::TooLong : TextValue(type, data, nul, &values[k]);
    if (read == TextRead::Malformed) return true;
    found[k] = true;
    tooLong[k] = read == TextRead::TooLong;
    return std::find(found.begin(), found.end(), false) != found.end();
  };
  const std::string problem = WalkPngChunks(source, visitor);
  if (problem == "unreadable") {
    *error = problem;
    return false;
  }
  if (!problem.empty()) {
    *error = "it is " + problem + ".";
    return false;
  }
  if (found[0] && tooLong[0]) {
    *error = "its formula is longer than the " + std::to_string(MaxFormulaLength) +
             " characters that the formula box holds.";
    return false;
  }
  if (found[0] && found[1] && found[2] && (tooLong[1] || tooLong[2])) {
    *error = "its region cannot be shown: its text is too long.";
    return false;
  }
  PngTextChunks chunks;
  for (size_t k = 0; k < keywords.size(); ++k)
    if (found[k] && !tooLong[k]) chunks.emplace_back(keywords[k], values[k]);
  if (!ReadDescription(chunks, width, formula, region, error)) return false;
  if (look != nullptr) *look = ReadLook(chunks);
  if (view != nullptr) {
    *view = SavedSphereView{};
    if (found[7] && !tooLong[7]) view->Projection = values[7];
    // A view that cannot be read leaves the sphere as it is.
    view->HasFront = found[8] && !tooLong[8] && ReadPoint(values[8], &view->Front) &&
                     std::isfinite(view->Front.re) && std::isfinite(view->Front.im);
    // A landscape's view that cannot be read opens as the flat picture it was made from.
    view->HasLandscape = found[9] && !tooLong[9] &&
                         ReadLandscapeView(values[9], &view->LandscapeElevation,
                                           &view->LandscapeAzimuth, &view->LandscapeScaling);
  }
  if (parameters != nullptr) {
    *parameters = ParameterSet{};
    if (found[10] && !tooLong[10]) ReadParameterList(values[10], parameters);
  }
  return true;
}

bool ReadPictureFile(const std::string& fileName, int width, std::string* formula,
                     PlaneRegion* region, std::string* error, PictureLook* look,
                     SavedSphereView* view, ParameterSet* parameters) {
  // A pipe, a device or a socket is never opened: an open for reading can wait for a writer,
  // and even a non-blocking one can have effects on a device.
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) {
    *error = ReasonOf(errno);
    return false;
  }
  if (!(*error = NotAFile(st.st_mode)).empty()) return false;
  // The file may have been replaced since: O_NONBLOCK keeps the open from waiting whatever it
  // has become, and fstat tells what was opened.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = ReasonOf(errno);
    return false;
  }
  struct Closer {
    int Fd;
    ~Closer() { ::close(Fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) {
    *error = ReasonOf(errno);
    return false;
  }
  if (!(*error = NotAFile(st.st_mode)).empty()) return false;
  int readError = 0;
  const PngSource source = [fd, &readError](uint8_t* data, size_t size, size_t* got) {
    for (;;) {
      const ssize_t n = ::read(fd, data, size);
      if (n >= 0) {
        *got = size_t(n);
        return true;
      }
      if (errno != EINTR) {
        readError = errno;
        return false;
      }
    }
  };
  if (ReadPictureDescription(source, width, formula, region, error, look, view, parameters))
    return true;
  if (readError != 0) *error = ReasonOf(readError);
  return false;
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
