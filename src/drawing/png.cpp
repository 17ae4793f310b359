#include "drawing/png.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cctype>
#include <cmath>

#include "model/inputerror.h"

namespace {

cairo_status_t appendbytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The picture's size in pixels, from its width and height attributes.
bool picturesize(RsvgHandle* handle, int& width, int& height) {
  gdouble w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || !(w >= 1) || !(h >= 1) || w > 32767 ||
      h > 32767)
    return false;
  width = (int)std::ceil(w);
  height = (int)std::ceil(h);
  return true;
}

}  // namespace

#if defined(__SANITIZE_THREAD__)
// Under ThreadSanitizer: fontconfig, which pango initialises on a thread of
// its own, and glib synchronise through futexes that the sanitizer does not
// see, so that their hand-over looks like a race. The system libraries are
// not instrumented; what is reported inside them is left out.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\nrace:libglib-2.0.so\nrace:libgobject-2.0.so\nrace:libpango-1.0.so\n"
         "race:libpangoft2-1.0.so\nrace:libpangocairo-1.0.so\nrace:libcairo.so\nrace:librsvg-2.so\n"
         "race:libharfbuzz.so\nrace:libfreetype.so\n";
}
#endif

std::string svgtopng(const std::string& svg, const std::string& what) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!handle) {
    const std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw inputerror(formatmessage("cannot render %s as PNG: %s", what.c_str(), message.c_str()));
  }
  int width = 0, height = 0;
  if (!picturesize(handle, width, height)) {
    g_object_unref(handle);
    throw inputerror(formatmessage("cannot render %s as PNG: the picture has no size in pixels", what.c_str()));
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport = {0, 0, (double)width, (double)height};
  const gboolean drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
  std::string png;
  cairo_status_t status = cairo_status(cr);
  if (drawn && status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png_stream(surface, appendbytes, &png);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  if (!drawn || status != CAIRO_STATUS_SUCCESS) {
    const std::string message =
        !drawn ? (error ? error->message : "unknown error") : cairo_status_to_string(status);
    if (error) g_error_free(error);
    throw inputerror(formatmessage("cannot render %s as PNG: %s", what.c_str(), message.c_str()));
  }
  return png;
}

bool pngname(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& ch : end) ch = (char)std::tolower((unsigned char)ch);
  return end == ".png";
}
