// Ambient lighting: timed lights stamped into a grid of sample points every
// 8 pixels over the screen, rendered as additive Gouraud-shaded cells.
#pragma once

#include "py_ref.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel {

class DisplayDevice;

constexpr int kLightColumns = 101, kLightRows = 76; // sample points
constexpr int kLightCellColumns = 100, kLightCellRows = 75;

struct LightNode {
    float x, y, vx, vy, ax, ay;
    float halfWidth, halfHeight;
    uint8_t kind; // 0 fading, 1 flashing
    uint16_t elapsed, duration;
    uint8_t from[3], to[3];
    uint16_t offLength, onLength, countdown; // flashing only
    bool on;
    LightNode *prev, *next;
};

// What AddTime and AddFTime are given; speeds and accelerations default to 0.
struct LightSpec {
    uint32_t duration = 0;
    uint32_t from = 0, to = 0; // 0xRRGGBBAA, alpha ignored
    uint8_t width = 0, height = 0;
    float x = 0, y = 0, vx = 0, vy = 0, ax = 0, ay = 0;
    uint16_t offLength = 0, onLength = 0;
};

class LightMap {
public:
    static constexpr int kBlockNodes = 20;

    LightMap();
    LightMap(const LightMap &) = delete;
    LightMap &operator=(const LightMap &) = delete;

    // False when no node could be had.
    bool addTime(const LightSpec &spec);
    bool addFTime(const LightSpec &spec);
    void cycle(uint32_t time);
    // Draws the marked cells through the device's fillRectShaded.
    void render(DisplayDevice &dev) const;
    void flushAll();

    // Stamps the rectangle (already limited to the screen) with a colour.
    void stamp(int32_t left, int32_t top, int32_t right, int32_t bottom, const uint8_t rgb[3]);
    bool touched(int i, int j) const { return bit(touched_, j * kLightColumns + i); }
    bool marked(int i, int j) const { return bit(marked_, j * kLightCellColumns + i); }
    const uint8_t *point(int i, int j) const { return &grid_[3 * (j * kLightColumns + i)]; }
    // The corner colour Render gives: 0xRRGGBBFF when touched, else 0.
    uint32_t cornerColour(int i, int j) const;
    bool hasLights() const { return lights_ != nullptr; }
    size_t lightCount() const;
    size_t blockCount() const { return blocks_.size(); }

private:
    static bool bit(const uint8_t *set, int n) { return set[n >> 3] >> (n & 7) & 1; }
    static void setBit(uint8_t *set, int n) { set[n >> 3] |= uint8_t(1u << (n & 7)); }
    LightNode *take();
    void give(LightNode *node);
    // Advances one light; false when it dies.
    bool step(LightNode &node, uint32_t time, float t, float h);
    void stampLight(const LightNode &node);

    std::vector<uint8_t> grid_;
    uint8_t touched_[960] = {};
    uint8_t marked_[940] = {};
    std::vector<std::unique_ptr<LightNode[]>> blocks_;
    LightNode *free_ = nullptr;
    LightNode *lights_ = nullptr;
};

// The DDrawLight type of this pass (made once per pass by the DDraw module).
PyObject *makeDDrawLightType();
// LightMake: a new empty light map; null with MemoryError("").
PyObject *newDDrawLight(PyObject *type);
// LightIsPresent: the setting is on and the open device adds colours.
bool lightIsPresent(bool ambientLightSetting);

} // namespace vantrel
