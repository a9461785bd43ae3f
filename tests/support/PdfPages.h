// Reads back a printed PDF file with poppler's command-line tools (pdfinfo, pdfimages, pdftoppm):
// its page count and paper size, its embedded pictures, and a page rasterised at 72 dots per inch
// (one pixel a point). Header-only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace sp::test {

// What the command writes to standard output.
inline std::string RunShell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

struct TPdfInfo {
  int Pages = 0;
  // The first page's paper in points.
  double Width = 0, Height = 0;
  std::string Text;  // pdfinfo's report, for failure messages
};

inline TPdfInfo ReadPdfInfo(const std::string& pdf) {
  TPdfInfo info;
  info.Text = RunShell("pdfinfo " + Quoted(pdf) + " 2>&1");
  std::smatch m;
  if (std::regex_search(info.Text, m, std::regex("Pages: +([0-9]+)"))) info.Pages = std::stoi(m[1]);
  if (std::regex_search(info.Text, m, std::regex("Page size: +([0-9.]+) x ([0-9.]+) pts"))) {
    info.Width = std::stod(m[1]);
    info.Height = std::stod(m[2]);
  }
  return info;
}

// The pixel sizes of the pictures embedded in the document, in pdfimages' order.
struct TPdfImageSize {
  int Width = 0, Height = 0;
};
inline std::vector<TPdfImageSize> ReadPdfImageSizes(const std::string& pdf) {
  std::vector<TPdfImageSize> sizes;
  const std::string list = RunShell("pdfimages -list " + Quoted(pdf) + " | tail -n +3");
  const std::regex row("image +([0-9]+) +([0-9]+)");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), row); it != std::sregex_iterator();
       ++it)
    sizes.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
  return sizes;
}

// The first page rasterised at 72 dots per inch; colours as 0xRRGGBB.
class TPdfPageImage {
 public:
  // scratch: a path prefix for pdftoppm's picture (".ppm" is added).
  TPdfPageImage(const std::string& pdf, const std::string& scratch) {
    RunShell("pdftoppm -r 72 -f 1 -l 1 -singlefile " + Quoted(pdf) + " " + Quoted(scratch));
    std::ifstream in(scratch + ".ppm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> W >> H >> maxValue;
    in.get();
    if (!in || magic != "P6" || maxValue != 255 || W <= 0 || H <= 0) {
      W = H = 0;
      return;
    }
    Pixels.resize(size_t(W) * size_t(H) * 3);
    in.read(reinterpret_cast<char*>(Pixels.data()), std::streamsize(Pixels.size()));
    if (!in) W = H = 0;
  }
  bool Ok() const { return W > 0; }
  int Width() const { return W; }
  int Height() const { return H; }
  // Outside the page: 0xFFFFFFFF, which no colour equals.
  uint32_t At(double x, double y) const {
    const int ix = int(x), iy = int(y);
    if (ix < 0 || iy < 0 || ix >= W || iy >= H) return 0xFFFFFFFF;
    const uint8_t* p = &Pixels[(size_t(iy) * size_t(W) + size_t(ix)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }

 private:
  int W = 0, H = 0;
  std::vector<uint8_t> Pixels;
};

}  // namespace sp::test
