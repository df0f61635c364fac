#include "settings_dialog_view.h"

#include <cmath>

namespace vantrel {

namespace {

constexpr int kPictureWidth = 150, kPictureHeight = 110;

// One faceted gem of radius r at (x, y): a crown of lighter facets over a
// darker body, in the colour (red, green, blue).
void drawGem(cairo_t *cr, double x, double y, double r, double red, double green, double blue)
{
    const double pi = std::acos(-1.0);
    cairo_new_path(cr);
    for (int i = 0; i < 8; ++i) {
        const double a = pi / 8 + i * pi / 4;
        cairo_line_to(cr, x + r * std::cos(a), y + r * std::sin(a));
    }
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, red * 0.55, green * 0.55, blue * 0.55);
    cairo_fill(cr);
    for (int i = 0; i < 8; ++i) {
        const double a = pi / 8 + i * pi / 4, b = a + pi / 4;
        const double shade = 0.6 + 0.4 * std::fabs(std::cos(a - pi / 3));
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + r * std::cos(a), y + r * std::sin(a));
        cairo_line_to(cr, x + r * std::cos(b), y + r * std::sin(b));
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, red * shade, green * shade, blue * shade);
        cairo_fill(cr);
    }
    cairo_arc(cr, x - r * 0.3, y - r * 0.3, r * 0.15, 0, 2 * pi);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_fill(cr);
}

void drawPicture(cairo_t *cr)
{
    cairo_pattern_t *sky = cairo_pattern_create_linear(0, 0, 0, kPictureHeight);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.10, 0.12, 0.35);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.02, 0.02, 0.10);
    cairo_set_source(cr, sky);
    cairo_rectangle(cr, 0, 0, kPictureWidth, kPictureHeight);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);
    drawGem(cr, 40, 62, 22, 0.95, 0.20, 0.25);
    drawGem(cr, 75, 40, 24, 0.25, 0.85, 0.35);
    drawGem(cr, 110, 64, 22, 0.30, 0.45, 1.00);
}

// The picture centred in whatever room the page gives it.
gboolean onDrawPicture(GtkWidget *widget, cairo_t *cr, gpointer)
{
    const int x = (gtk_widget_get_allocated_width(widget) - kPictureWidth) / 2;
    const int y = (gtk_widget_get_allocated_height(widget) - kPictureHeight) / 2;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rectangle(cr, 0, 0, kPictureWidth, kPictureHeight);
    cairo_clip(cr);
    drawPicture(cr);
    cairo_restore(cr);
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
    GtkWidget *picture = gtk_drawing_area_new();
    gtk_widget_set_size_request(picture, kPictureWidth, kPictureHeight);
    g_signal_connect(picture, "draw", G_CALLBACK(onDrawPicture), nullptr);
    gtk_box_pack_start(GTK_BOX(page), picture, FALSE, FALSE, 0);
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
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t *cr = cairo_create(surface);
    drawGem(cr, size / 2.0, size / 2.0, size / 2.0 - 1, 0.95, 0.20, 0.25);
    cairo_destroy(cr);
    GdkPixbuf *icon = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
    cairo_surface_destroy(surface);
    return icon;
}

} // namespace vantrel
