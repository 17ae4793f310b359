/*
 * Builds SVG markup as text: formatted fragments are appended to a growing buffer, and the
 * finished body is then wrapped in the opening element, a white background and the closing tag.
 * The axis code first has tick values chosen to fit the pixel width, then maps each one linearly
 * onto the plot and prints it with the decimals chosen along with the ticks. Drawing functions
 * insert the strings they are given unchanged, so callers must escape plain text beforehand.
 */
#include "drawing/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "outputfile/positions.h"

namespace svg {

const int PALETTE[4][3] = {{0x00, 0x72, 0xB2}, {0x00, 0x9E, 0x73}, {0xE6, 0x9F, 0x00}, {0x88, 0x3D, 0x9A}};
const char* const FONT = "Helvetica, Arial, sans-serif";

void svgtext::add(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  const int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  // n leaves out the terminator, so a text of 1023 characters still fits, while one of 1024 takes
  // the second pass.
  if ((size_t)n < sizeof buf) {
    s.append(buf, (size_t)n);
  } else {
    std::vector<char> big((size_t)n + 1);
    // The first vsnprintf used up the argument list, so it has to be started again before
    // formatting into the larger buffer.
    va_start(ap, fmt);
    vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    s.append(big.data(), (size_t)n);
  }
}

std::string escape(const std::string& text) {
  std::string s;
  for (char ch : text) {
    if (ch == '&') s += "&amp;";
    else if (ch == '<') s += "&lt;";
    else if (ch == '>') s += "&gt;";
    else if (ch == '"') s += "&quot;";
    else s += ch;
  }
  return s;
}

std::string hex(const int rgb[3]) {
  char buf[8];
  snprintf(buf, sizeof buf, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return buf;
}

// Counts bytes, so a multibyte UTF-8 character or an entity is estimated wider than it is drawn.
double textwidth(const std::string& text, double fontsize) { return 0.6 * fontsize * (double)text.size(); }

std::string number(double v, int decimals) {
  char buf[64];
  // Values that would round to zero become plain 0: -0.04 with one decimal is below 0.05 and gives
  // "0.0".
  if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0;
  snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

ticks maketicks(double a, double b, double pixels, bool integer, double fontsize) {
  ticks t;
  const double range = b - a;
  if (!(range > 0) || !std::isfinite(range)) {
    t.values = {a};
    t.decimals = 0;
    return t;
  }
  double mag = std::pow(10.0, std::floor(std::log10(range / 10)));
  const double mult[3] = {1, 2, 5};
  for (int tries = 0; tries < 60; tries++) {
    // Steps grow as 1, 2, 5, 10, 20 times mag. For a range of 50, mag is 1, and 10 is the first
    // step leaving at most 8 intervals.
    const double step = mult[tries % 3] * mag * std::pow(10.0, tries / 3);
    if (integer && step < 1) continue;
    if (range / step > 8) continue;
    t.decimals = tools::decimalsfor(step);
    t.values.clear();
    // The small tolerance keeps a tick at a when rounding puts a / step just above a whole number;
    // the test against b does the same there.
    const double first = std::ceil(a / step - 1e-9);
    for (long i = 0; i <= 9; i++) {
      const double v = (first + (double)i) * step;
      if (v > b + 1e-9 * step) break;
      t.values.push_back(v);
    }
    double widest = 0;
    for (double v : t.values) widest = std::max(widest, textwidth(number(v, t.decimals), fontsize));
    if (widest + 12 <= step / range * pixels) return t;
  }
  // A very narrow axis: its two ends only.
  t.values = {a, b};
  t.decimals = tools::decimalsfor(range) + 1;
  return t;
}

void svgstart(svgtext& out, int width, int height) {
  out.add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  out.add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
          "font-family=\"%s\" font-size=\"12\">\n",
          width, height, width, height, FONT);
  out.add("<rect class=\"background\" x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n", width, height);
}

std::string document(int width, int height, const svgtext& body) {
  svgtext out;
  svgstart(out, width, height);
  // Appended directly, not through add, so percent signs in the body are not read as formats.
  out.s += body.s;
  out.add("</svg>\n");
  return out.s;
}

void xaxis(svgtext& out, double x0, double w, double y, double a, double b, bool integer, const std::string& label) {
  const ticks t = maketicks(a, b, w, integer, 11);
  out.add("<g class=\"xaxis\" font-size=\"11\" text-anchor=\"middle\">\n");
  for (double v : t.values) {
    const double x = x0 + (v - a) / (b - a) * w;
    out.add("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#333333\"/>\n", x, y, x, y + 5);
    out.add("<text class=\"xtick\" x=\"%.2f\" y=\"%.2f\">%s</text>\n", x, y + 17, number(v, t.decimals).c_str());
  }
  out.add("</g>\n");
  if (!label.empty())
    out.add("<text class=\"xlabel\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" font-size=\"13\">%s</text>\n",
            x0 + w / 2, y + 36, label.c_str());
}

void legendentry(svgtext& out, double x, double y, const std::string& fill, const std::string& text,
                 const char* cls) {
  // y is the text's baseline; the swatch spans y - 11 to y + 3.
  out.add("<g class=\"legendentry %s\"><rect x=\"%.2f\" y=\"%.2f\" width=\"14\" height=\"14\" fill=\"%s\" "
          "stroke=\"#555555\" stroke-width=\"0.5\"/>",
          cls, x, y - 11, fill.c_str());
  out.add("<text x=\"%.2f\" y=\"%.2f\">%s</text></g>\n", x + 20, y, text.c_str());
}

}  // namespace svg
