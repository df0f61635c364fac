/*
 * Builds the sheet's About page as a vertical GTK box: the product icon on a drawing area, then
 * centred credit lines. The icon wraps its pixels without a copy, and the one reference to it
 * passes to the drawing area, whose draw handler only borrows it. When there is no icon of the
 * wanted size, the page holds text alone.
 */
#include "settings_dialog_view.h"

#include "product_icon.h"

namespace vantrel {

namespace {

constexpr int kPictureWidth = 150, kPictureHeight = 110;

// The icon centred in whatever room the page gives it.
gboolean onDrawPicture(GtkWidget *widget, cairo_t *cr, gpointer icon)
{
    auto *pixbuf = static_cast<GdkPixbuf *>(icon);
    // A 32-pixel icon in a 150 by 110 area lands at x = 59, y = 39; one larger than the area gets
    // a negative offset and so stays centred.
    const int x = (gtk_widget_get_allocated_width(widget) - gdk_pixbuf_get_width(pixbuf)) / 2;
    const int y = (gtk_widget_get_allocated_height(widget) - gdk_pixbuf_get_height(pixbuf)) / 2;
    gdk_cairo_set_source_pixbuf(cr, pixbuf, x, y);
    cairo_paint(cr);
    return FALSE;
}

GtkWidget *centredLabel(const char *text, bool title = false)
{
    GtkWidget *label = gtk_label_new(nullptr);
    if (title) {
        char *markup = g_markup_printf_escaped("<b>%s</b>", text);
        gtk_label_set_markup(GTK_LABEL(label), markup);
        g_free(markup);
    } else {
        gtk_label_set_text(GTK_LABEL(label), text);
    }
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    return label;
}

} // namespace

GtkWidget *buildAboutPage()
{
    GtkWidget *page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(page), 10);
    if (GdkPixbuf *icon = productIcon(kAboutPictureSize)) {
        GtkWidget *picture = gtk_drawing_area_new();
        gtk_widget_set_size_request(picture, kPictureWidth, kPictureHeight);
        // The picture holds the icon for as long as it lives.
        g_object_set_data_full(G_OBJECT(picture), "icon", icon, g_object_unref);
        g_signal_connect(picture, "draw", G_CALLBACK(onDrawPicture), icon);
        gtk_box_pack_start(GTK_BOX(page), picture, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(page), centredLabel("Vantrel", true), FALSE, FALSE, 4);
    gtk_box_pack_start(GTK_BOX(page), centredLabel("Version " VANTREL_VERSION), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), centredLabel("Game and engine by the Vantrel team"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), centredLabel("Published by Kestrix"), FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(page), centredLabel("All rights reserved."), FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(page), centredLabel("\u00a9 Kestrix and the Vantrel team"), FALSE, FALSE, 0);
    return page;
}

GdkPixbuf *productIcon(int size)
{
    const IconPixels *icon = productIconPixels(size);
    if (!icon) return nullptr;
    // The bytes are referenced, not copied, so the icon's pixels must outlive the pixbuf. Rows
    // have no padding: size 32 gives 32 * 32 * 4 = 4096 bytes.
    GBytes *bytes = g_bytes_new_static(icon->rgba, size_t(icon->size) * icon->size * 4);
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon->size, icon->size,
                                                  icon->size * 4);
    // The pixbuf keeps its own reference to the bytes.
    g_bytes_unref(bytes);
    return pixbuf;
}

} // namespace vantrel
