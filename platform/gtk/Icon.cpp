// GTK backend, the program's icon: the icon resource as GTK's list of pictures.
#include "platform/IconFile.h"
#include "platform/gtk/Gtk.h"

namespace vcl::backend::gtk {

GList* IconPixbufs() {
  GList* list = nullptr;
  try {
    for (const TIconImage& image : ReadIconFile(LoadResourceData("MAINICON"))) {
      GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height);
      guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
      const int stride = gdk_pixbuf_get_rowstride(pixbuf);
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
          const std::uint32_t argb = image.pixels[static_cast<std::size_t>(y * image.width + x)];
          guchar* p = pixels + y * stride + x * 4;
          p[0] = static_cast<guchar>(argb >> 16);
          p[1] = static_cast<guchar>(argb >> 8);
          p[2] = static_cast<guchar>(argb);
          p[3] = static_cast<guchar>(argb >> 24);
        }
      }
      list = g_list_append(list, pixbuf);
    }
  } catch (const EInvalidGraphic&) {
    // A window without an icon is still a window.
  }
  return list;
}

}  // namespace vcl::backend::gtk
