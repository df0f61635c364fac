/*
 * Finds the character a physical key types under an XKB layout, taken either from the X server or
 * from layout names. Both factories fill an Impl with a context and a compiled keymap; the X
 * server one also keeps a connection open for change events. Each character call first takes in
 * those events, then finds the key by its XKB name and evaluates it in a temporary state built
 * from SDL's modifiers and the current layout group. Since that call can replace the keymap and
 * group, it changes the object and takes no lock.
 */
#include "keymap_xkb.h"

#include <SDL.h>
#include <xcb/xcb.h>
// xcb's XKB header names a member `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace vantrel {

namespace {

// XKB names keys by where they sit on the keyboard, as SDL's scancodes do,
// so this table holds for every layout.
struct KeyName {
    SDL_Scancode scancode;
    // Must match the keymap's own key name exactly, since it is passed to xkb_keymap_key_by_name
    // as it stands.
    const char *name;
};

constexpr KeyName kKeyNames[] = {
    {SDL_SCANCODE_GRAVE, "TLDE"},        {SDL_SCANCODE_1, "AE01"},         {SDL_SCANCODE_2, "AE02"},
    {SDL_SCANCODE_3, "AE03"},            {SDL_SCANCODE_4, "AE04"},         {SDL_SCANCODE_5, "AE05"},
    {SDL_SCANCODE_6, "AE06"},            {SDL_SCANCODE_7, "AE07"},         {SDL_SCANCODE_8, "AE08"},
    {SDL_SCANCODE_9, "AE09"},            {SDL_SCANCODE_0, "AE10"},         {SDL_SCANCODE_MINUS, "AE11"},
    {SDL_SCANCODE_EQUALS, "AE12"},       {SDL_SCANCODE_BACKSPACE, "BKSP"}, {SDL_SCANCODE_TAB, "TAB"},
    {SDL_SCANCODE_Q, "AD01"},            {SDL_SCANCODE_W, "AD02"},         {SDL_SCANCODE_E, "AD03"},
    {SDL_SCANCODE_R, "AD04"},            {SDL_SCANCODE_T, "AD05"},         {SDL_SCANCODE_Y, "AD06"},
    {SDL_SCANCODE_U, "AD07"},            {SDL_SCANCODE_I, "AD08"},         {SDL_SCANCODE_O, "AD09"},
    {SDL_SCANCODE_P, "AD10"},            {SDL_SCANCODE_LEFTBRACKET, "AD11"},
    {SDL_SCANCODE_RIGHTBRACKET, "AD12"}, {SDL_SCANCODE_RETURN, "RTRN"},    {SDL_SCANCODE_A, "AC01"},
    {SDL_SCANCODE_S, "AC02"},            {SDL_SCANCODE_D, "AC03"},         {SDL_SCANCODE_F, "AC04"},
    {SDL_SCANCODE_G, "AC05"},            {SDL_SCANCODE_H, "AC06"},         {SDL_SCANCODE_J, "AC07"},
    {SDL_SCANCODE_K, "AC08"},            {SDL_SCANCODE_L, "AC09"},         {SDL_SCANCODE_SEMICOLON, "AC10"},
    {SDL_SCANCODE_APOSTROPHE, "AC11"},   {SDL_SCANCODE_BACKSLASH, "BKSL"},
    // Linux reports the ISO key beside Return as the backslash key.
    {SDL_SCANCODE_NONUSHASH, "BKSL"},    {SDL_SCANCODE_NONUSBACKSLASH, "LSGT"},
    {SDL_SCANCODE_Z, "AB01"},            {SDL_SCANCODE_X, "AB02"},         {SDL_SCANCODE_C, "AB03"},
    {SDL_SCANCODE_V, "AB04"},            {SDL_SCANCODE_B, "AB05"},         {SDL_SCANCODE_N, "AB06"},
    {SDL_SCANCODE_M, "AB07"},            {SDL_SCANCODE_COMMA, "AB08"},     {SDL_SCANCODE_PERIOD, "AB09"},
    {SDL_SCANCODE_SLASH, "AB10"},        {SDL_SCANCODE_SPACE, "SPCE"},     {SDL_SCANCODE_ESCAPE, "ESC"},
};

// Null for a key without a row, such as those of the numeric keypad; character then returns -1.
const char *keyName(int scancode)
{
    for (const KeyName &k : kKeyNames)
        if (k.scancode == scancode) return k.name;
    return nullptr;
}

// The modifier's mask bit in this keymap: index 2 gives 4. A modifier the keymap lacks gives 0,
// which leaves the caller's mask unchanged when OR-ed in. The index test also keeps the shift
// within the 32-bit mask.
xkb_mod_mask_t modifierBit(xkb_keymap *keymap, const char *name)
{
    const xkb_mod_index_t i = xkb_keymap_mod_get_index(keymap, name);
    return i == XKB_MOD_INVALID || i >= 32 ? 0 : xkb_mod_mask_t(1) << i;
}

} // namespace

// Owns the xkbcommon objects and the X connection. The factories fill it step by step and may give
// up at any point, so the destructor accepts a partly filled one.
struct XkbLayout::Impl {
    xkb_context *context = nullptr;
    xkb_keymap *keymap = nullptr;
    // The layout group in effect, for keyboards with several layouts loaded. Stays 0 for a layout
    // made from names.
    xkb_layout_index_t group = 0;
    // Null for a layout made from names, and again once the server is lost; follow then has
    // nothing to do.
    xcb_connection_t *connection = nullptr;
    int32_t device = -1;
    // The event code the server assigned to the XKB extension, set during setup and used to
    // recognise its events.
    uint8_t firstEvent = 0;

    ~Impl()
    {
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
        if (connection) xcb_disconnect(connection);
    }

    // Compiles the new keymap before releasing the old one, so a failed load leaves the previous
    // keymap and group in use.
    bool loadFromServer()
    {
        xkb_keymap *fresh = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!fresh) return false;
        // Group 0 stands if the server's state cannot be read. The old group is not carried over,
        // as it may not exist in the new keymap.
        group = 0;
        if (xkb_state *state = xkb_x11_state_new_from_device(fresh, connection, device)) {
            group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
            xkb_state_unref(state);
        }
        if (keymap) xkb_keymap_unref(keymap);
        keymap = fresh;
        return true;
    }

    // Asks only for what changes the characters: a new keymap, a new device,
    // a switch of layout group. Modifier presses come from SDL's events.
    bool selectEvents()
    {
        // The kinds select which events arrive; mapParts and details narrow them. The two zeros in
        // the call clear no kind and select none in full, so the narrowing applies.
        const uint16_t kinds = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                               XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                  XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                  XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                  XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        xcb_xkb_select_events_details_t details{};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.affectState = XCB_XKB_STATE_PART_GROUP_STATE;
        details.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
        const xcb_void_cookie_t cookie = xcb_xkb_select_events_aux_checked(
            connection, xcb_xkb_device_spec_t(device), kinds, 0, 0, mapParts, mapParts, &details);
        // Waits for the server's answer, so a refusal is known before the factory goes on. Null
        // means the request was accepted; an error block belongs to the caller.
        xcb_generic_error_t *error = xcb_request_check(connection, cookie);
        std::free(error);
        return error == nullptr;
    }

    // Takes in the changes the X server reported since the last call.
    void follow()
    {
        if (!connection) return;
        bool reload = false;
        // Polling does not block: the loop drains what has arrived and ends when the queue is
        // empty or the connection has failed, which the check after it tells apart.
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            // Every XKB event carries its kind in its second byte.
            if ((event->response_type & 0x7f) == firstEvent) {
                switch (event->pad0) {
                case XCB_XKB_NEW_KEYBOARD_NOTIFY:
                case XCB_XKB_MAP_NOTIFY:
                    // Only noted here, so a burst of map changes costs one reload after the queue
                    // is drained.
                    reload = true;
                    break;
                case XCB_XKB_STATE_NOTIFY:
                    // A group switch needs no new keymap, only the new index.
                    group = reinterpret_cast<const xcb_xkb_state_notify_event_t *>(event)->group;
                    break;
                default:
                    break;
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection)) {
            // The server went away: the last keymap is the best guess left.
            xcb_disconnect(connection);
            // Stops later calls from polling a closed connection and the destructor from closing
            // it twice.
            connection = nullptr;
            return;
        }
        // The result can be ignored because a failed load keeps the old keymap. A successful one
        // also reads the group afresh, replacing any taken from the events above.
        if (reload) loadFromServer();
    }
};

XkbLayout::XkbLayout(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

XkbLayout::~XkbLayout() = default;

// Null names leave the choice to xkbcommon's defaults. The early returns free whatever was made so
// far through Impl's destructor.
std::unique_ptr<XkbLayout> XkbLayout::fromNames(const char *layout, const char *variant)
{
    auto impl = std::make_unique<Impl>();
    impl->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!impl->context) return nullptr;
    xkb_rule_names names{};
    names.layout = layout;
    names.variant = variant;
    impl->keymap = xkb_keymap_new_from_names(impl->context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!impl->keymap) return nullptr;
    return std::unique_ptr<XkbLayout>(new XkbLayout(std::move(impl)));
}

std::unique_ptr<XkbLayout> XkbLayout::fromXServer()
{
    const char *display = std::getenv("DISPLAY");
    // Without a display the caller gets null before any connection is tried, and can fall back to
    // fromNames.
    if (!display || !*display) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so the error flag is tested
    // rather than the pointer; the failed object still has to be disconnected, which Impl does.
    if (xcb_connection_has_error(impl->connection)) return nullptr;
    // Has to come before the other XKB requests on this connection, and supplies the event code
    // that follow compares against.
    if (!xkb_x11_setup_xkb_extension(impl->connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &impl->firstEvent,
                                     nullptr))
        return nullptr;
    impl->device = xkb_x11_get_core_keyboard_device_id(impl->connection);
    if (impl->device < 0) return nullptr;
    impl->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // Events are selected before the keymap is loaded, so a layout change that falls between the
    // two is still reported and picked up by the first follow.
    if (!impl->context || !impl->selectEvents() || !impl->loadFromServer()) return nullptr;
    return std::unique_ptr<XkbLayout>(new XkbLayout(std::move(impl)));
}

int XkbLayout::character(int sdlScancode, uint16_t sdlModifiers)
{
    // Runs before the keymap pointer is read, because a reload frees the old keymap.
    impl_->follow();
    xkb_keymap *keymap = impl_->keymap;
    const char *name = keyName(sdlScancode);
    if (!keymap || !name) return -1;
    const xkb_keycode_t key = xkb_keymap_key_by_name(keymap, name);
    if (key == XKB_KEYCODE_INVALID) return -1;

    const SDL_Keymod mod = SDL_Keymod(sdlModifiers);
    // Held keys and lock keys go in separate masks, as XKB tracks them. The bits are looked up in
    // the current keymap each time, since another layout may place them differently.
    xkb_mod_mask_t pressed = 0, locked = 0;
    if (mod & KMOD_SHIFT) pressed |= modifierBit(keymap, XKB_MOD_NAME_SHIFT);
    if (mod & KMOD_CTRL) pressed |= modifierBit(keymap, XKB_MOD_NAME_CTRL);
    if (mod & KMOD_LALT) pressed |= modifierBit(keymap, XKB_MOD_NAME_ALT);
    // SDL reports AltGr as right Alt or, on some layouts, as its mode key;
    // XKB's LevelThree is whatever real modifier the layout binds to it.
    if (mod & (KMOD_RALT | KMOD_MODE)) pressed |= modifierBit(keymap, "LevelThree");
    if (mod & KMOD_CAPS) locked |= modifierBit(keymap, XKB_MOD_NAME_CAPS);
    if (mod & KMOD_NUM) locked |= modifierBit(keymap, XKB_MOD_NAME_NUM);

    // A new state for each call, so no modifier from an earlier one lingers.
    xkb_state *state = xkb_state_new(keymap);
    if (!state) return -1;
    // The zeros are the latched modifiers and the held and latched groups; the current group is
    // passed as the locked one.
    xkb_state_update_mask(state, pressed, 0, locked, 0, 0, impl_->group);
    // xkbcommon applies Ctrl itself, so Ctrl with the key for a gives 1 rather than 97.
    const uint32_t c = xkb_state_key_get_utf32(state, key);
    xkb_state_unref(state);
    // 0 means the key has no single character here. The result is a Unicode code point and may
    // exceed 255; virtualKeyToChar does the narrowing to Latin-1.
    return c == 0 ? -1 : int(c);
}

} // namespace vantrel
