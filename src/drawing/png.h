#pragma once
// SVG pictures as PNG images, rendered in the process by librsvg onto a cairo
// image surface of the picture's own size.

#include <string>

// The PNG file of the SVG document `svg`; throws `inputerror` (naming `what`)
// when the document cannot be rendered.
std::string svgtopng(const std::string& svg, const std::string& what);

// Whether a file name asks for a PNG image: it ends in ".png" (in any case).
bool pngname(const std::string& path);
