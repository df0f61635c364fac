#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vantrel {

class RegKey;

struct HighScore {
    uint8_t name[8];       // zero-padded; eight characters leave no terminator
    uint32_t maskedScore;  // the score XOR kScoreMask, never the plain value
};

// Everything the game remembers between runs. The four stored values keep
// their exact byte layouts ("Game" 15, "Snd" 3, "Gfx" 2, "Score" 76 bytes).
struct Settings {
    static constexpr uint32_t kScoreMask = 0x5A3C96E1;
    static constexpr uint32_t kScrambleSeed = 0xC3A5F00D;
    static constexpr int kHighScoreCount = 5;
    static constexpr size_t kGameSize = 15, kSndSize = 3, kGfxSize = 2;
    static constexpr size_t kScoreRecordSize = 72, kScoreSize = 76;

    // "Game"
    uint32_t joystickId = 0;
    uint8_t keys[5] = {37, 39, 38, 40, 32};
    uint8_t joyButtons[5] = {0, 1, 2, 3, 4};
    uint8_t gameFlags = 0;
    // "Snd"
    uint8_t soundVolume = 128;
    uint8_t musicVolume = 128;
    uint8_t sndFlags = 1;
    // "Gfx"
    uint8_t colorDepth = 32;
    uint8_t gfxFlags = 7;
    // "Score"
    HighScore highScores[kHighScoreCount];
    uint8_t playerName[8] = {};
    uint8_t reserved[4] = {};

    Settings();

    bool joystickEnabled() const { return gameFlags & 1; }
    bool allowDirectSound() const { return sndFlags & 1; }
    bool fullScreen() const { return gfxFlags & 1; }
    bool use3D() const { return gfxFlags & 2; }
    bool ambientLight() const { return gfxFlags & 4; }
    void setJoystickEnabled(bool on) { gameFlags = uint8_t(on ? gameFlags | 1 : gameFlags & ~1); }
    void setAllowDirectSound(bool on) { sndFlags = uint8_t(on ? sndFlags | 1 : sndFlags & ~1); }
    void setFullScreen(bool on) { gfxFlags = uint8_t(on ? gfxFlags | 1 : gfxFlags & ~1); }
    void setUse3D(bool on) { gfxFlags = uint8_t(on ? gfxFlags | 2 : gfxFlags & ~2); }
    void setAmbientLight(bool on) { gfxFlags = uint8_t(on ? gfxFlags | 4 : gfxFlags & ~4); }

    void resetHighScores();
    uint32_t score(int place) const { return highScores[place].maskedScore ^ kScoreMask; }

    std::array<uint8_t, kGameSize> gameBytes() const;
    std::array<uint8_t, kSndSize> sndBytes() const;
    std::array<uint8_t, kGfxSize> gfxBytes() const;
    std::array<uint8_t, kScoreRecordSize> scoreRecord() const;
    void setGameBytes(const uint8_t *b);
    void setSndBytes(const uint8_t *b);
    void setGfxBytes(const uint8_t *b);
    void setScoreRecord(const uint8_t *b);

    void load();
    void save() const;
    void loadFrom(const RegKey &key);
    void saveTo(RegKey &key) const;
};

// The same operation scrambles and unscrambles.
void scrambleScore(uint8_t *bytes, size_t size);

// The default player name: the login name when it fits seven characters.
std::string defaultPlayerName();

} // namespace vantrel
