/*
 * Turns GTK events on one toggle button into steps of the KeyCapture state machine. The press, key
 * and focus handlers feed capture_ and then call refresh(), which redraws the label and the pushed
 * look from it, so the binding is held in capture_ alone. A new code leaves through onAssigned_ on
 * the key release that decides it, while setCode() changes the display silently.
 */
#include "settings_dialog_view.h"

#include "keymap.h"

namespace vantrel {

namespace {

constexpr uint8_t kVkReturn = 13;

// Goes by the hardware keycode since keyval changes with Shift and the layout: 'a' and 'A' are one
// key here.
uint8_t virtualKeyOf(const GdkEventKey *event) { return virtualKeyFromKeycode(event->hardware_keycode); }

} // namespace

KeyControl::KeyControl(int control, uint8_t code, Assigned onAssigned)
    : control_(control), capture_(code), onAssigned_(std::move(onAssigned))
{
    // A toggle button draws the pushed state and keeps it under the pointer.
    button_ = gtk_toggle_button_new();
    label_ = gtk_label_new(nullptr);
    gtk_label_set_use_underline(GTK_LABEL(label_), FALSE);
    gtk_label_set_single_line_mode(GTK_LABEL(label_), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_END);
    gtk_container_add(GTK_CONTAINER(button_), label_);
    gtk_widget_set_can_focus(button_, TRUE);
    // The handlers run before the button's own, so a TRUE return keeps GTK's default click and key
    // handling out.
    g_signal_connect(button_, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(button_, "button-release-event", G_CALLBACK(onButtonRelease), this);
    g_signal_connect(button_, "key-press-event", G_CALLBACK(onKeyPress), this);
    g_signal_connect(button_, "key-release-event", G_CALLBACK(onKeyRelease), this);
    g_signal_connect(button_, "focus-out-event", G_CALLBACK(onFocusOut), this);
    refresh();
}

void KeyControl::setCode(uint8_t code)
{
    capture_.setCode(code);
    refresh();
}

void KeyControl::refresh()
{
    // While capturing, code() is still the old binding, so its name stays until a release replaces
    // it.
    gtk_label_set_text(GTK_LABEL(label_), utf8FromWindows1252(keyBindingName(capture_.code())).c_str());
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button_)) != capture_.pushed())
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button_), capture_.pushed());
}

gboolean KeyControl::onButtonPress(GtkWidget *widget, GdkEventButton *event, gpointer self)
{
    auto *control = static_cast<KeyControl *>(self);
    if (event->type != GDK_BUTTON_PRESS) return TRUE; // double and triple clicks
    // Focus comes first: a control that was capturing elsewhere gets its focus-out and goes idle,
    // and the next keys arrive here.
    gtk_widget_grab_focus(widget);
    control->capture_.mouseDown();
    control->refresh();
    return TRUE;
}

// The button must never click itself: the press already did the work.
gboolean KeyControl::onButtonRelease(GtkWidget *, GdkEventButton *, gpointer) { return TRUE; }

gboolean KeyControl::onKeyPress(GtkWidget *widget, GdkEventKey *event, gpointer self)
{
    auto *control = static_cast<KeyControl *>(self);
    const uint8_t vk = virtualKeyOf(event);
    // While not capturing, control-key shortcuts belong to the sheet
    // (Ctrl+Page Down turns the page).
    if (!control->capture_.wantsAllKeys() && (event->state & GDK_CONTROL_MASK)) return FALSE;
    const bool taken = control->capture_.keyDown(vk);
    control->refresh();
    if (taken) return TRUE;
    // Return gets here only when idle or armed; during a capture keyDown() has taken it.
    if (vk == kVkReturn) {
        // The button would press itself; the dialog's default button should.
        if (GtkWidget *top = gtk_widget_get_toplevel(widget); GTK_IS_WINDOW(top))
            gtk_window_activate_default(GTK_WINDOW(top));
        return TRUE;
    }
    return FALSE;
}

gboolean KeyControl::onKeyRelease(GtkWidget *, GdkEventKey *event, gpointer self)
{
    auto *control = static_cast<KeyControl *>(self);
    std::optional<uint8_t> code = control->capture_.keyUp(virtualKeyOf(event));
    control->refresh();
    // Click, then press and release F: keyUp() yields 70 once, and the callback gets control_ and
    // 70 after the label already shows it.
    if (code && control->onAssigned_) control->onAssigned_(control->control_, *code);
    return TRUE;
}

gboolean KeyControl::onFocusOut(GtkWidget *, GdkEventFocus *, gpointer self)
{
    auto *control = static_cast<KeyControl *>(self);
    control->capture_.focusLost();
    control->refresh();
    // FALSE lets GTK finish its own focus handling.
    return FALSE;
}

} // namespace vantrel
