/*
 * Converts the settings to and from four binary values of a key under the current user's root.
 * Loading accepts a value only with the expected type and size; otherwise the first three leave
 * their fields alone, while a bad score value brings back the default high scores. The score value
 * is also scrambled and preceded by a checksum over the scrambled bytes, so loading has to undo
 * the steps of saving in reverse order.
 */
#include "settings.h"

#include "checksum.h"
#include "reg_store.h"

#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace vantrel {

namespace {

// Least significant byte first on any host, so the stored layout does not depend on the machine.
void putU32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

uint32_t getU32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The value passes only with exactly the expected size and binary type.
const uint8_t *binaryValue(const RegKey &key, const char *name, size_t size)
{
    const RegValue *v = key.query(name);
    if (!v || v->type != kRegBinary || v->data.size() != size) return nullptr;
    // This points into the queried value's own buffer; loadFrom copies from it at once and does
    // not keep it.
    return v->data.data();
}

} // namespace

std::string defaultPlayerName()
{
    const char *name = nullptr;
    if (const passwd *pw = getpwuid(getuid())) name = pw->pw_name;
    if (!name) name = getenv("USER");
    // Seven characters leave the last of playerName's eight bytes zero. A longer name gives an
    // empty one, not a shortened one.
    if (!name || strlen(name) > 7) return {};
    return name;
}

void scrambleScore(uint8_t *bytes, size_t size)
{
    // The low byte of k is the mask and k rotates left one bit per byte, giving 0x0D, 0x1B, 0x37
    // for the first three. The masks do not depend on the data, so a second pass restores it.
    uint32_t k = Settings::kScrambleSeed;
    for (size_t i = 0; i < size; ++i) {
        bytes[i] ^= uint8_t(k);
        k = k << 1 | k >> 31;
    }
}

Settings::Settings()
{
    resetHighScores();
    std::string login = defaultPlayerName();
    memcpy(playerName, login.data(), login.size());
}

void Settings::resetHighScores()
{
    static const uint32_t defaults[kHighScoreCount] = {25, 20, 15, 10, 5};
    for (int i = 0; i < kHighScoreCount; ++i) {
        memset(highScores[i].name, 0, sizeof highScores[i].name);
        memcpy(highScores[i].name, "Empty", 5);
        highScores[i].maskedScore = defaults[i] ^ kScoreMask;
    }
}

std::array<uint8_t, Settings::kGameSize> Settings::gameBytes() const
{
    // Joystick id at 0..3, keys at 4..8, buttons at 9..13, flags at 14; setGameBytes has to use
    // the same offsets.
    std::array<uint8_t, kGameSize> b{};
    putU32(&b[0], joystickId);
    memcpy(&b[4], keys, 5);
    memcpy(&b[9], joyButtons, 5);
    b[14] = gameFlags;
    return b;
}

void Settings::setGameBytes(const uint8_t *b)
{
    joystickId = getU32(b);
    memcpy(keys, b + 4, 5);
    memcpy(joyButtons, b + 9, 5);
    gameFlags = b[14];
}

std::array<uint8_t, Settings::kSndSize> Settings::sndBytes() const
{
    return {soundVolume, musicVolume, sndFlags};
}

void Settings::setSndBytes(const uint8_t *b)
{
    soundVolume = b[0], musicVolume = b[1], sndFlags = b[2];
}

std::array<uint8_t, Settings::kGfxSize> Settings::gfxBytes() const { return {colorDepth, gfxFlags}; }

void Settings::setGfxBytes(const uint8_t *b) { colorDepth = b[0], gfxFlags = b[1]; }

std::array<uint8_t, Settings::kScoreRecordSize> Settings::scoreRecord() const
{
    std::array<uint8_t, kScoreRecordSize> b{};
    for (int i = 0; i < kHighScoreCount; ++i) {
        // An entry takes 12 bytes, eight of name and four of masked score, so five entries fill
        // 0..59 and the player name starts at 60.
        memcpy(&b[12 * i], highScores[i].name, 8);
        putU32(&b[12 * i + 8], highScores[i].maskedScore);
    }
    memcpy(&b[60], playerName, 8);
    memcpy(&b[68], reserved, 4);
    return b;
}

void Settings::setScoreRecord(const uint8_t *b)
{
    for (int i = 0; i < kHighScoreCount; ++i) {
        memcpy(highScores[i].name, b + 12 * i, 8);
        highScores[i].maskedScore = getU32(b + 12 * i + 8);
    }
    memcpy(playerName, b + 60, 8);
    memcpy(reserved, b + 68, 4);
}

void Settings::loadFrom(const RegKey &key)
{
    if (const uint8_t *b = binaryValue(key, "Game", kGameSize)) setGameBytes(b);
    if (const uint8_t *b = binaryValue(key, "Snd", kSndSize)) setSndBytes(b);
    if (const uint8_t *b = binaryValue(key, "Gfx", kGfxSize)) setGfxBytes(b);
    const uint8_t *score = binaryValue(key, "Score", kScoreSize);
    if (score && crcCalc(score + 4, kScoreRecordSize) == getU32(score)) {
        // Unscrambling works in place, so it needs a copy; the stored value stays as it is.
        uint8_t record[kScoreRecordSize];
        memcpy(record, score + 4, kScoreRecordSize);
        scrambleScore(record, kScoreRecordSize);
        setScoreRecord(record);
    } else {
        // Only the high scores fall back here; the player name keeps its current value.
        resetHighScores();
    }
}

void Settings::saveTo(RegKey &key) const
{
    auto game = gameBytes();
    auto snd = sndBytes();
    auto gfx = gfxBytes();
    key.set("Game", kRegBinary, game.data(), game.size());
    key.set("Snd", kRegBinary, snd.data(), snd.size());
    key.set("Gfx", kRegBinary, gfx.data(), gfx.size());
    uint8_t score[kScoreSize];
    auto record = scoreRecord();
    memcpy(score + 4, record.data(), kScoreRecordSize);
    scrambleScore(score + 4, kScoreRecordSize);
    // The checksum comes last because it covers the scrambled bytes, which is what loadFrom tests
    // before it unscrambles.
    putU32(score, crcCalc(score + 4, kScoreRecordSize));
    key.set("Score", kRegBinary, score, kScoreSize);
}

void Settings::load()
{
    RegKey key;
    // Without the key the fields keep what they hold, which right after construction is the
    // defaults.
    if (!key.open(RegRoot::CurrentUser)) return;
    loadFrom(key);
}

void Settings::save() const
{
    RegKey key;
    if (!key.open(RegRoot::CurrentUser)) return;
    saveTo(key);
}

} // namespace vantrel
