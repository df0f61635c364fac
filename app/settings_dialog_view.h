// Pieces of the settings sheet's GTK view shared by its files.
#pragma once

#include "settings_model.h"

#include <gtk/gtk.h>

#include <functional>

namespace vantrel {

// A key-capture control: a push button showing the bound key's name, pushed
// while armed or capturing. The widget lives as long as its page; this
// object must outlive the widget's signals (the sheet destroys its window
// before it lets go of its controls).
class KeyControl {
public:
    using Assigned = std::function<void(int control, uint8_t code)>;

    KeyControl(int control, uint8_t code, Assigned onAssigned);
    KeyControl(const KeyControl &) = delete;
    KeyControl &operator=(const KeyControl &) = delete;

    GtkWidget *widget() const { return button_; }
    uint8_t code() const { return capture_.code(); }
    // Shows a new binding without notifying the page.
    void setCode(uint8_t code);

private:
    static gboolean onButtonPress(GtkWidget *, GdkEventButton *, gpointer self);
    static gboolean onButtonRelease(GtkWidget *, GdkEventButton *, gpointer);
    static gboolean onKeyPress(GtkWidget *, GdkEventKey *, gpointer self);
    static gboolean onKeyRelease(GtkWidget *, GdkEventKey *, gpointer self);
    static gboolean onFocusOut(GtkWidget *, GdkEventFocus *, gpointer self);
    void refresh();

    int control_;
    KeyCapture capture_;
    Assigned onAssigned_;
    GtkWidget *button_;
    GtkWidget *label_;
};

// The About page: the product picture and the credit lines.
GtkWidget *buildAboutPage();
// The product's icon at one of the sizes built in (product_icon.h), or null.
GdkPixbuf *productIcon(int size);

} // namespace vantrel
