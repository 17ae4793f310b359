#pragma once
// Pieces of the companion tools' SVG pictures: a text buffer, the palette,
// round axis ticks, the document start and the whole document, an x axis and
// legend entries.

#include <string>
#include <vector>

namespace svg {

// Four colours that stay distinguishable with the common colour vision
// deficiencies (blue, bluish green, orange, reddish purple).
extern const int PALETTE[4][3];
extern const char* const FONT;

// Appends printf-style text to an SVG document.
struct svgtext {
  std::string s;
  void add(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};

// Text with the characters that XML gives a meaning (& < > ") written as entities.
std::string escape(const std::string& text);

// "#rrggbb" of an RGB triple.
std::string hex(const int rgb[3]);

// Estimated width of a text in pixels (the digits and most letters of the
// sans-serif faces are about 0.6 em wide).
double textwidth(const std::string& text, double fontsize);

// v with `decimals` decimals, without "-0".
std::string number(double v, int decimals);

// Axis ticks at round values (1, 2 or 5 times a power of ten) inside [a, b],
// spaced so that their labels do not touch on an axis `pixels` long.
struct ticks {
  std::vector<double> values;
  int decimals = 0;
};
ticks maketicks(double a, double b, double pixels, bool integer, double fontsize);

// The XML declaration, the svg element and a white background.
void svgstart(svgtext& out, int width, int height);

// A whole document: the start of svgstart, the body and the closing tag.
std::string document(int width, int height, const svgtext& body);

// An x axis under a plot area from x0 to x0 + w at height y: ticks, their
// labels and (when `label` is set) the axis title below them.
void xaxis(svgtext& out, double x0, double w, double y, double a, double b, bool integer, const std::string& label);

// One legend entry: a swatch and its text (which may hold tspan markup).
void legendentry(svgtext& out, double x, double y, const std::string& fill, const std::string& text,
                 const char* cls);

}  // namespace svg
