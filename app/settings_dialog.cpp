/*
 * Shows the settings sheet as a modal GTK dialog and lets the user edit a model of the settings
 * rather than the settings themselves. The exported function at the end hands out a table whose
 * showSheet checks for a display, builds a SheetView and runs it. The constructor fills the model
 * first, then builds the pages from it; from then on GTK signals copy widget states back into the
 * model, which in turn decides what is greyed out. The caller's Settings is passed to the model's
 * ok() when the sheet is answered with OK, and on no other way out.
 */
#include "settings_dialog_module.h"

#include "display_device.h"
#include "graphics_test.h"
#include "joystick_device.h"
#include "product_icon.h"
#include "quit_signal.h"
#include "settings_dialog_view.h"
#include "storage_set.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

namespace {

constexpr int kPageWidth = 318, kPageHeight = 305; // 212 x 188 dialog units
// How long a quit signal may wait before an idle sheet notices it: about a tenth of a second.
constexpr guint kQuitPollMs = 100;

// A text of the string table as the sheet uses it: up to its first zero
// byte, still in the table's code page. Nothing when the key is missing.
std::optional<std::string> tableText(const StorageSet &storage, const char *key)
{
    const StringTable &table = storage.strings();
    if (!table.isLoaded()) return std::nullopt;
    std::optional<uint32_t> index = table.find(key);
    if (!index) return std::nullopt;
    // The view points into the table, so the part before the zero byte is copied out. Without a
    // zero byte find gives npos, and substr then keeps the whole text.
    std::string_view text = table.text(*index);
    return std::string(text.substr(0, text.find('\0')));
}

// A missing key leaves the caption or message empty.
std::string displayText(const StorageSet &storage, const char *key)
{
    // GTK takes UTF-8, so table text has to be converted before it reaches a widget.
    return utf8FromWindows1252(tableText(storage, key).value_or(std::string()));
}

std::vector<DisplayModeInfo> reportedModes()
{
    std::vector<DisplayModeInfo> modes;
    // A lambda without captures can serve as a plain callback, so the vector travels through the
    // user pointer and is cast back inside.
    DisplayDevice::enumerateModes(
        [](int width, int height, int bits, void *user) {
            static_cast<std::vector<DisplayModeInfo> *>(user)->push_back({width, height, bits});
        },
        &modes);
    return modes;
}

// Devices whose capabilities can be read, named by their product names.
std::vector<ListEntry> joystickDevices()
{
    std::vector<ListEntry> devices;
    const uint32_t count = JoystickDevice::deviceCount();
    for (uint32_t id = 0; id < count; ++id) {
        JoystickDevice device;
        JoystickCaps caps;
        // The id is stored beside the name because skipped devices leave gaps: if 0 and 2 can be
        // read and 1 cannot, list row 1 stands for device 2.
        if (device.open(id) && device.caps(caps)) devices.push_back({device.productName(), id});
    }
    return devices;
}

bool displayAvailable()
{
    const char *x = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset. With neither display named, GTK is not
    // touched at all.
    if ((!x || !*x) && (!wayland || !*wayland)) return false;
    // The engine runs in the "C" locale; GTK must not switch it to the user's.
    // Only before GTK's first start: later calls would warn.
    [[maybe_unused]] static const bool keepLocale = (gtk_disable_setlocale(), true);
    // Unlike gtk_init, this reports a display that cannot be opened instead of ending the process.
    return gtk_init_check(nullptr, nullptr);
}

GtkWidget *leftLabel(const char *text)
{
    GtkWidget *label = gtk_label_new(text);
    // Labels centre their text by default; 0 moves it to the left edge.
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    return label;
}

GtkWidget *pageBox()
{
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    return box;
}

// Returns the frame to pack and hands back the grid inside it for the caller to fill. The frame
// holds the grid, so the caller has nothing to release.
GtkWidget *framedGrid(const char *title, GtkWidget **grid)
{
    GtkWidget *frame = gtk_frame_new(title);
    *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(*grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(*grid), 8);
    gtk_container_set_border_width(GTK_CONTAINER(*grid), 6);
    gtk_container_add(GTK_CONTAINER(frame), *grid);
    return frame;
}

// Rows keep the order of the entries, so the active row number is also an index into them. A
// selection of -1 leaves no row chosen.
GtkWidget *comboOf(const std::vector<ListEntry> &entries, int selection)
{
    GtkWidget *combo = gtk_combo_box_text_new();
    for (const ListEntry &e : entries)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), utf8FromWindows1252(e.text).c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), selection);
    return combo;
}

bool ticked(GtkWidget *check) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)); }

// The sheet for one showing. Its address is handed to GTK signals, the quit timer and the key
// controls, so the object has to stay in place and outlive its window; the destructor sees to that
// order. The Settings and StorageSet are held by reference and must outlive it too.
class SheetView {
public:
    SheetView(Settings &settings, const StorageSet &storage);
    ~SheetView();
    void run();

private:
    GtkWidget *buildControlsPage();
    GtkWidget *buildGraphicsPage();
    GtkWidget *buildSoundPage();
    void syncGraphics();
    void syncControls();
    void keyAssigned(int control, uint8_t code);
    void graphicsTest();
    bool confirm(const std::string &title, const std::string &text);
    void showFailure(const std::string &title, const std::string &text);

    static void onSwitchPage(GtkNotebook *, GtkWidget *, guint page, gpointer self);
    static void onGraphicsChanged(GtkWidget *, gpointer self);
    static void onControlsChanged(GtkWidget *, gpointer self);
    static void onSoundChanged(GtkWidget *, gpointer self);
    static void onTest(GtkButton *, gpointer self);
    static gboolean onQuitPoll(gpointer self);

    Settings &settings_;
    const StorageSet &storage_;
    // The working copy the pages edit; closing the sheet without OK simply drops it.
    SettingsSheetModel model_;
    GtkWidget *dialog_ = nullptr;
    GtkWidget *modeList_ = nullptr, *testButton_ = nullptr, *windowed_ = nullptr, *use3D_ = nullptr,
              *ambient_ = nullptr;
    GtkWidget *directSound_ = nullptr, *soundVolume_ = nullptr, *musicVolume_ = nullptr;
    // Owned here and not by the window, which is destroyed in the destructor's body before these
    // members go.
    std::unique_ptr<KeyControl> keys_[ControlsPageModel::kKeyControls];
    GtkWidget *joystickEnabled_ = nullptr, *joystickList_ = nullptr;
    // The timer's source id, or 0 when there is no timer to remove.
    guint quitPoll_ = 0;
};

SheetView::SheetView(Settings &settings, const StorageSet &storage) : settings_(settings), storage_(storage)
{
    // Kept in a local so that the pointer passed to init stays valid during the call; a missing
    // key is passed on as null. The model must be filled before the pages are built, since the
    // builders read their starting values from it.
    std::optional<std::string> modeFormat = tableText(storage, "CfgCfxMode");
    model_.init(settings, modeFormat ? modeFormat->c_str() : nullptr, reportedModes(), joystickDevices());

    dialog_ = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog_), displayText(storage, "CfgTitle").c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog_), FALSE);
    gtk_window_set_position(GTK_WINDOW(dialog_), GTK_WIN_POS_CENTER);
    if (GdkPixbuf *icon = productIcon(kSheetIconSize)) {
        gtk_window_set_icon(GTK_WINDOW(dialog_), icon);
        // The window has taken its own reference to the icon, so the one obtained here is dropped.
        g_object_unref(icon);
    }
    GtkWidget *notebook = gtk_notebook_new();
    // GTK numbers the pages in this order and onSwitchPage casts that number to a SheetPage, so
    // the order here and the enumeration must stay in step.
    const std::pair<const char *, GtkWidget *> pages[] = {
        {"About", buildAboutPage()},
        {"Controls", buildControlsPage()},
        {"Graphics", buildGraphicsPage()},
        {"Sound", buildSoundPage()},
    };
    for (const auto &[title, page] : pages) {
        gtk_widget_set_size_request(page, kPageWidth, kPageHeight);
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page, gtk_label_new(title));
    }
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog_))), notebook, TRUE, TRUE, 0);
    gtk_dialog_add_button(GTK_DIALOG(dialog_), "_OK", GTK_RESPONSE_OK);
    gtk_dialog_add_button(GTK_DIALOG(dialog_), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_OK);

    // The handler is connected after the pages are added, so it misses the first page becoming
    // current; the model is told by hand.
    model_.pageShown(SheetPage::About);
    g_signal_connect(notebook, "switch-page", G_CALLBACK(onSwitchPage), this);
    // Greys out what the starting values rule out. Both calls read widgets made by the page
    // builders, so they cannot come earlier.
    syncGraphics();
    syncControls();
}

SheetView::~SheetView()
{
    // A timer still running would call onQuitPoll with a pointer to a destroyed object. The id is
    // 0 if run() was never called or the timer has already ended itself.
    if (quitPoll_) g_source_remove(quitPoll_);
    // The window goes first: its key controls call back into this object.
    gtk_widget_destroy(dialog_);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void SheetView::run()
{
    gtk_widget_show_all(dialog_);
    // A quit signal closes the sheet as Cancel would.
    quitPoll_ = g_timeout_add(kQuitPollMs, onQuitPoll, this);
    // gtk_dialog_run spins its own main loop, in which the signal handlers and the quit timer run.
    // Cancel, the window's close button and a quit signal all give another response than OK and
    // leave settings_ untouched.
    if (gtk_dialog_run(GTK_DIALOG(dialog_)) == GTK_RESPONSE_OK) model_.ok(settings_);
}

GtkWidget *SheetView::buildControlsPage()
{
    GtkWidget *page = pageBox();
    GtkWidget *grid = nullptr;
    gtk_box_pack_start(GTK_BOX(page), framedGrid("Keyboard", &grid), FALSE, FALSE, 0);
    static const char *const labels[] = {"Left:", "Right:", "Up:", "Down:"};
    // The index is at once the grid row, the label, the place in the model and the control number
    // passed to keyAssigned, so the labels must follow the model's order of keys.
    for (int i = 0; i < ControlsPageModel::kKeyControls; ++i) {
        keys_[i] = std::make_unique<KeyControl>(i, model_.controls.keys[i],
                                                [this](int control, uint8_t code) { keyAssigned(control, code); });
        gtk_widget_set_hexpand(keys_[i]->widget(), TRUE);
        gtk_grid_attach(GTK_GRID(grid), leftLabel(labels[i]), 0, i, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), keys_[i]->widget(), 1, i, 1, 1);
    }

    // Present but hidden, as the game has always shipped it.
    GtkWidget *joystick = framedGrid("Joystick", &grid);
    joystickEnabled_ = gtk_check_button_new_with_label("Enabled");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(joystickEnabled_), model_.controls.joystickEnabled);
    joystickList_ = comboOf(model_.controls.joysticks, model_.controls.selection);
    gtk_widget_set_hexpand(joystickList_, TRUE);
    gtk_grid_attach(GTK_GRID(grid), joystickEnabled_, 0, 0, 2, 1);
    gtk_grid_attach(GTK_GRID(grid), leftLabel("Device:"), 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), joystickList_, 1, 1, 1, 1);
    // Makes the gtk_widget_show_all in run() pass over the frame and what it holds. The widgets
    // still have to exist, because syncControls reads them.
    gtk_widget_set_no_show_all(joystick, TRUE);
    gtk_box_pack_start(GTK_BOX(page), joystick, FALSE, FALSE, 0);
    // Connected once both widgets exist and are filled: syncControls reads the two together, and a
    // signal during the set-up would find the list still null.
    g_signal_connect(joystickEnabled_, "toggled", G_CALLBACK(onControlsChanged), this);
    g_signal_connect(joystickList_, "changed", G_CALLBACK(onControlsChanged), this);
    return page;
}

GtkWidget *SheetView::buildGraphicsPage()
{
    const GraphicsPageModel &g = model_.graphics;
    GtkWidget *page = pageBox();
    gtk_box_pack_start(GTK_BOX(page), leftLabel("Mode:"), FALSE, FALSE, 0);
    GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    modeList_ = comboOf(g.modes, g.selection);
    testButton_ = gtk_button_new_with_label("Test");
    gtk_box_pack_start(GTK_BOX(row), modeList_, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row), testButton_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), row, FALSE, FALSE, 0);

    windowed_ = gtk_check_button_new_with_label("Windowed mode (slow)");
    use3D_ = gtk_check_button_new_with_label("Use 3D acceleration, if any (slow)");
    ambient_ = gtk_check_button_new_with_label("Ambient lighting, if supported (slow)");
    // Pairs each box with its starting value, copied from the model before any handler can write
    // to it.
    const std::pair<GtkWidget *, bool> checks[] = {{windowed_, g.windowed}, {use3D_, g.use3D}, {ambient_, g.ambientLight}};
    for (const auto &[check, on] : checks) {
        // Set before the handler is connected, so that building the page does not run syncGraphics
        // while other boxes are still unset and store their states in the model.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), on);
        gtk_box_pack_start(GTK_BOX(page), check, FALSE, FALSE, 0);
        g_signal_connect(check, "toggled", G_CALLBACK(onGraphicsChanged), this);
    }
    g_signal_connect(modeList_, "changed", G_CALLBACK(onGraphicsChanged), this);
    g_signal_connect(testButton_, "clicked", G_CALLBACK(onTest), this);
    return page;
}

GtkWidget *SheetView::buildSoundPage()
{
    const SoundPageModel &s = model_.sound;
    GtkWidget *page = pageBox();
    directSound_ = gtk_check_button_new_with_label("Allow DirectSound out");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(directSound_), s.allowDirectSound);
    gtk_box_pack_start(GTK_BOX(page), directSound_, FALSE, FALSE, 0);

    GtkWidget *grid = nullptr;
    gtk_box_pack_start(GTK_BOX(page), framedGrid("Volume", &grid), FALSE, FALSE, 0);
    const std::pair<const char *, int> sliders[] = {{"Sound:", s.soundVolume}, {"Music:", s.musicVolume}};
    // Runs parallel to sliders: row i of the loop stores its new scale through entry i, so the two
    // lists must keep the same order.
    GtkWidget **widgets[] = {&soundVolume_, &musicVolume_};
    for (int i = 0; i < 2; ++i) {
        GtkWidget *scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, SoundPageModel::kMinVolume,
                                                    SoundPageModel::kMaxVolume, 1);
        gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
        // Arrow keys move by 1, the page keys by the distance between two marks.
        gtk_range_set_increments(GTK_RANGE(scale), 1, SoundPageModel::kTickEvery);
        // Marks start at the minimum; the maximum gets one when the range is a whole multiple of
        // the spacing.
        for (int tick = SoundPageModel::kMinVolume; tick <= SoundPageModel::kMaxVolume; tick += SoundPageModel::kTickEvery)
            gtk_scale_add_mark(GTK_SCALE(scale), tick, GTK_POS_TOP, nullptr);
        // Set before the handler is connected: onSoundChanged reads both sliders, and while the
        // first is being filled the second does not exist yet. GTK clamps a value outside the
        // slider's range.
        gtk_range_set_value(GTK_RANGE(scale), sliders[i].second);
        gtk_widget_set_hexpand(scale, TRUE);
        gtk_grid_attach(GTK_GRID(grid), leftLabel(sliders[i].first), 0, i, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), scale, 1, i, 1, 1);
        g_signal_connect(scale, "value-changed", G_CALLBACK(onSoundChanged), this);
        *widgets[i] = scale;
    }
    // This page gets no first sync as the others do, so the model keeps its loaded volumes until
    // the user changes something here.
    g_signal_connect(directSound_, "toggled", G_CALLBACK(onSoundChanged), this);
    return page;
}

// Copies the whole page into the model, then lets the model decide what can be used. The copying
// comes first because the enabling rules are asked of the new state. Changing sensitivity emits
// neither "toggled" nor "changed", so this does not call itself again.
void SheetView::syncGraphics()
{
    GraphicsPageModel &g = model_.graphics;
    g.windowed = ticked(windowed_);
    g.use3D = ticked(use3D_);
    g.ambientLight = ticked(ambient_);
    // Gives -1 when no row is chosen, so the model has to cope with a selection that is no index.
    g.selection = gtk_combo_box_get_active(GTK_COMBO_BOX(modeList_));
    gtk_widget_set_sensitive(modeList_, g.modeListEnabled());
    gtk_widget_set_sensitive(testButton_, g.modeListEnabled());
    gtk_widget_set_sensitive(ambient_, g.ambientEnabled());
}

// Works as syncGraphics does, for the joystick frame; it too runs once from the constructor and
// then on every change.
void SheetView::syncControls()
{
    ControlsPageModel &c = model_.controls;
    c.joystickEnabled = ticked(joystickEnabled_);
    c.selection = gtk_combo_box_get_active(GTK_COMBO_BOX(joystickList_));
    gtk_widget_set_sensitive(joystickList_, c.joystickListEnabled());
}

void SheetView::keyAssigned(int control, uint8_t code)
{
    // assignKey runs once, before the first round, so the model already holds the new keys when
    // they are read. The controls it returns are then redrawn from the model, which keeps the
    // display and the model alike.
    for (int other : model_.controls.assignKey(control, code)) keys_[other]->setCode(model_.controls.keys[other]);
}

// True for OK alone; Cancel, Escape and closing the box all count as a refusal.
bool SheetView::confirm(const std::string &title, const std::string &text)
{
    // The text goes in as an argument to "%s", since GTK treats this parameter as a printf format
    // and a percent sign in the table's text would be misread.
    GtkWidget *box = gtk_message_dialog_new(GTK_WINDOW(dialog_), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                            GTK_BUTTONS_OK_CANCEL, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    const bool ok = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_OK;
    gtk_widget_destroy(box);
    return ok;
}

void SheetView::showFailure(const std::string &title, const std::string &text)
{
    GtkWidget *box = gtk_message_dialog_new(GTK_WINDOW(dialog_), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                            "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    // The response does not matter; the call just waits until the message has been dismissed.
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

void SheetView::graphicsTest()
{
    const std::string title = displayText(storage_, "CfgCfxTestTitle");
    // Without a depth for the selection there is nothing to try, so the question is skipped and
    // the failure message comes at once.
    std::optional<int> depth = model_.graphics.selectedDepth();
    if (depth) {
        if (!confirm(title, displayText(storage_, "CfgCfxTestPrompt"))) return;
        // Let the question's window go before the test covers the screen.
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        // True means the picture was shown, however the test ended, and needs no message. The test
        // watches for a quit signal itself; after it returns, the sheet's own timer closes the
        // sheet.
        if (GraphicsTest::run(storage_, *depth, ticked(use3D_))) return;
    }
    showFailure(title, displayText(storage_, "CfgGfxTestFailed"));
}

void SheetView::onSwitchPage(GtkNotebook *, GtkWidget *, guint page, gpointer self)
{
    // The number comes from GTK, so it is checked against the page count before it becomes a
    // SheetPage.
    if (page < guint(kSheetPageCount)) static_cast<SheetView *>(self)->model_.pageShown(SheetPage(page));
}

// GTK calls plain functions, hence the static handlers; self is the object given when the signal
// was connected. "toggled" and "changed" pass the same arguments, so one handler serves the boxes
// and the list.
void SheetView::onGraphicsChanged(GtkWidget *, gpointer self) { static_cast<SheetView *>(self)->syncGraphics(); }

void SheetView::onControlsChanged(GtkWidget *, gpointer self) { static_cast<SheetView *>(self)->syncControls(); }

void SheetView::onSoundChanged(GtkWidget *, gpointer self)
{
    auto *view = static_cast<SheetView *>(self);
    SoundPageModel &s = view->model_.sound;
    // Sliders hold doubles and the cast drops the fraction: 100.7 is stored as 100.
    s.soundVolume = int(gtk_range_get_value(GTK_RANGE(view->soundVolume_)));
    s.musicVolume = int(gtk_range_get_value(GTK_RANGE(view->musicVolume_)));
    s.allowDirectSound = ticked(view->directSound_);
}

void SheetView::onTest(GtkButton *, gpointer self) { static_cast<SheetView *>(self)->graphicsTest(); }

gboolean SheetView::onQuitPoll(gpointer self)
{
    auto *view = static_cast<SheetView *>(self);
    if (!quitSignalled()) return G_SOURCE_CONTINUE;
    // Returning G_SOURCE_REMOVE ends the timer, so the id is cleared to keep the destructor from
    // removing it a second time.
    view->quitPoll_ = 0;
    // Makes gtk_dialog_run return with Cancel, just as if the button had been pressed.
    gtk_dialog_response(GTK_DIALOG(view->dialog_), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
}

} // namespace

namespace {

// The result tells whether the sheet could be shown, not how it was answered: Cancel also gives
// true.
bool showSheet(Settings &settings, const StorageSet &storage)
{
    if (!displayAvailable()) {
        std::fprintf(stderr, "vantrel: the settings dialog needs a graphical display (DISPLAY or WAYLAND_DISPLAY), "
                             "and none could be opened; the settings stay as they are\n");
        return false;
    }
    // The view is local, so its window is gone before the caller carries on.
    SheetView view(settings, storage);
    view.run();
    return true;
}

// Has static storage, so the pointer handed out below stays good for as long as this library is
// loaded.
constexpr SettingsDialogOps kOps = {VANTREL_VERSION, showSheet};

} // namespace

} // namespace vantrel

// C linkage keeps the name unmangled, and default visibility exports it even when the library is
// built with hidden symbols; together they let it be looked up by name.
extern "C" __attribute__((visibility("default"))) const vantrel::SettingsDialogOps *vantrel_settings_dialog_ops()
{
    return &vantrel::kOps;
}
