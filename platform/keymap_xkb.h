// Characters of keys as a real keyboard layout gives them (XKB): the X
// server's current keymap and layout group, or a keymap compiled from layout
// names when there is no X server.
#pragma once

#include <cstdint>
#include <memory>

namespace vantrel {

class XkbLayout {
public:
    // layout and variant as in setxkbmap ("de", "fr", "gb"...); null takes
    // xkbcommon's defaults, which honour XKB_DEFAULT_LAYOUT and friends.
    static std::unique_ptr<XkbLayout> fromNames(const char *layout, const char *variant = nullptr);
    // The keymap of the X server named by DISPLAY; it follows layout changes
    // (setxkbmap, group switches) made while the game runs. Null when no X
    // server answers or it lacks the XKB extension.
    static std::unique_ptr<XkbLayout> fromXServer();

    ~XkbLayout();
    XkbLayout(const XkbLayout &) = delete;
    XkbLayout &operator=(const XkbLayout &) = delete;

    // The character (Unicode code point) that the physical key sdlScancode
    // types with the SDL modifier state sdlModifiers: shift, caps lock, num
    // lock, control, AltGr (right Alt or SDL's mode key). -1 when it types
    // none.
    int character(int sdlScancode, uint16_t sdlModifiers);

    struct Impl;

private:
    explicit XkbLayout(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace vantrel
