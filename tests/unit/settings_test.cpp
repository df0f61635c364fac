/*
 * Tests the settings object, its checksum and the scrambling of the score record, alone and
 * through a store file. The fixture gives each test its own temporary file, and its helpers open a
 * new key per call, so values pass from one call to the next only through the disk. Raw values can
 * be read or overwritten between save and load, which is how layouts are pinned down and damage is
 * simulated.
 */
#include "checksum.h"
#include "reg_store.h"
#include "settings.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vantrel;
using namespace vantrel::test;

namespace {

uint32_t crc(const std::string &s) { return crcCalc(reinterpret_cast<const uint8_t *>(s.data()), s.size()); }

class SettingsStore : public ::testing::Test {
protected:
    void save(const Settings &s)
    {
        RegKey key;
        ASSERT_TRUE(key.openFile(path, RegRoot::CurrentUser));
        // The key writes the file when it goes out of scope at the end of this helper.
        s.saveTo(key);
    }
    // Begins from default settings, so a value that the store lacks or that is refused shows up as
    // its default.
    Settings load()
    {
        Settings s;
        RegKey key;
        EXPECT_TRUE(key.openFile(path, RegRoot::CurrentUser));
        s.loadFrom(key);
        return s;
    }
    void setValue(const char *name, std::vector<uint8_t> data, uint32_t type = kRegBinary)
    {
        RegKey key;
        ASSERT_TRUE(key.openFile(path, RegRoot::CurrentUser));
        key.set(name, type, data.data(), data.size());
    }
    std::vector<uint8_t> value(const char *name)
    {
        RegKey key;
        EXPECT_TRUE(key.openFile(path, RegRoot::CurrentUser));
        const RegValue *v = key.query(name);
        // Copies the data out, since the pointer belongs to a key that is about to be destroyed. A
        // missing value gives an empty vector.
        return v ? v->data : std::vector<uint8_t>{};
    }
    // Must stay declared before path, whose initializer uses it.
    TempDir tmp;
    std::string path = tmp.file("user.reg");
};

} // namespace

TEST(Checksum, KnownValues)
{
    EXPECT_EQ(crc(""), 0u);
    EXPECT_EQ(crc("a"), 0xC1FC9u);
    EXPECT_EQ(crc("abc"), 0x9893C7F0u);
    // The same 32 bits read as a signed number.
    EXPECT_EQ(int32_t(crc("abc")), -1735145488);
    EXPECT_NE(crc(std::string("a\0b", 3)), crc("ab")) << "zero bytes count";
}

TEST(Scramble, IsItsOwnInverseAndHidesZeros)
{
    uint8_t record[Settings::kScoreRecordSize] = {};
    scrambleScore(record, sizeof record);
    int nonZero = 0;
    for (uint8_t b : record) nonZero += b != 0;
    // A scrambled byte may happen to be zero, so the test asks for more than 60 nonzero bytes
    // rather than all.
    EXPECT_GT(nonZero, 60);
    scrambleScore(record, sizeof record);
    for (uint8_t b : record) EXPECT_EQ(b, 0);
}

TEST(Settings, Defaults)
{
    Settings s;
    EXPECT_EQ(s.soundVolume, 128);
    EXPECT_EQ(s.musicVolume, 128);
    EXPECT_TRUE(s.allowDirectSound());
    EXPECT_EQ(s.colorDepth, 32);
    EXPECT_TRUE(s.fullScreen() && s.use3D() && s.ambientLight());
    EXPECT_EQ(s.joystickId, 0u);
    EXPECT_FALSE(s.joystickEnabled());
    const uint8_t keys[5] = {37, 39, 38, 40, 32}, buttons[5] = {0, 1, 2, 3, 4};
    EXPECT_EQ(memcmp(s.keys, keys, 5), 0);
    EXPECT_EQ(memcmp(s.joyButtons, buttons, 5), 0);
    const uint32_t scores[5] = {25, 20, 15, 10, 5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.score(i), scores[i]);
        EXPECT_NE(s.highScores[i].maskedScore, scores[i]) << "scores are kept masked";
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(s.highScores[i].name), 8), std::string("Empty\0\0\0", 8));
    }
    std::string login = defaultPlayerName();
    // Seven characters at most leave room for a zero in the 8-byte name field.
    EXPECT_LE(login.size(), 7u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(s.playerName), strnlen((const char *)s.playerName, 8)), login);
}

TEST_F(SettingsStore, StoredLayouts)
{
    Settings s;
    s.joystickId = 0x01020304;
    s.keys[4] = 255;
    s.setJoystickEnabled(true);
    s.soundVolume = 100;
    s.setAllowDirectSound(false);
    s.colorDepth = 16;
    s.setUse3D(false);
    save(s);
    // Four bytes of joystick id, lowest first, then five keys, five buttons and the enabled flag:
    // 15 bytes in all.
    EXPECT_EQ(value("Game"), (std::vector<uint8_t>{4, 3, 2, 1, 37, 39, 38, 40, 255, 0, 1, 2, 3, 4, 1}));
    EXPECT_EQ(value("Snd"), (std::vector<uint8_t>{100, 128, 0}));
    // Colour depth, then the flags; 5 is what remains once 3D is switched off.
    EXPECT_EQ(value("Gfx"), (std::vector<uint8_t>{16, 5}));
    std::vector<uint8_t> score = value("Score");
    ASSERT_EQ(score.size(), 76u);
    uint32_t stored;
    memcpy(&stored, score.data(), 4);
    // The checksum covers the 72 bytes as stored, still scrambled, so it has to be compared before
    // they are unscrambled in place below.
    EXPECT_EQ(stored, crcCalc(score.data() + 4, 72));
    scrambleScore(score.data() + 4, 72);
    EXPECT_EQ(memcmp(score.data() + 4, "Empty\0\0\0", 8), 0);
    uint32_t first;
    // The first score follows the 4-byte checksum and the 8-byte name, hence offset 12. It is
    // still masked after unscrambling, and the XOR on the next line brings back 25.
    memcpy(&first, score.data() + 12, 4);
    EXPECT_EQ(first ^ Settings::kScoreMask, 25u);
}

TEST_F(SettingsStore, RoundTripKeepsUnnamedFlagBits)
{
    Settings s;
    // Includes bits that no accessor used here names; saving and loading must carry the whole
    // byte.
    s.gfxFlags = 0xF2;
    s.sndFlags = 0x81;
    s.musicVolume = 3;
    s.highScores[2].maskedScore = 777 ^ Settings::kScoreMask;
    memcpy(s.playerName, "Zed\0\0\0\0\0", 8);
    save(s);
    Settings back = load();
    EXPECT_EQ(back.gfxFlags, 0xF2);
    EXPECT_EQ(back.sndFlags, 0x81);
    EXPECT_EQ(back.musicVolume, 3);
    EXPECT_EQ(back.score(2), 777u);
    // Four bytes, so that the zero after the name is compared too.
    EXPECT_EQ(memcmp(back.playerName, "Zed", 4), 0);
}

TEST_F(SettingsStore, BadValuesKeepDefaults)
{
    Settings s;
    s.colorDepth = 24;
    s.soundVolume = 9;
    s.highScores[0].maskedScore = 1000 ^ Settings::kScoreMask;
    memcpy(s.playerName, "Ann\0\0\0\0\0", 8);
    save(s);
    setValue("Gfx", {16, 0, 0});
    // The length of 3 is right for Snd, so only the type can cause the refusal.
    setValue("Snd", {1, 2, 3}, kRegSz);
    Settings back = load();
    EXPECT_EQ(back.colorDepth, 32) << "a 3-byte Gfx is ignored whole";
    EXPECT_EQ(back.soundVolume, 128) << "a string-typed Snd is ignored";
    EXPECT_EQ(back.score(0), 1000u);

    std::vector<uint8_t> score = value("Score");
    // Byte 40 lies in the scrambled part, after the checksum, so flipping one bit makes the two
    // disagree. The score of 1000 and the name saved with it are then both dropped.
    score[40] ^= 1;
    setValue("Score", score);
    back = load();
    EXPECT_EQ(back.score(0), 25u) << "an edited score record resets the table";
    EXPECT_EQ(memcmp(back.playerName, Settings().playerName, 8), 0) << "the player name keeps its value";
    EXPECT_EQ(back.keys[0], 37);
}

TEST_F(SettingsStore, DamagedStoreGivesDefaultsAndIsKept)
{
    writeText(path, "\x01\x02 not a settings file");
    // Loading alone leaves the damaged file in place; the save below moves it aside and writes a
    // good one.
    Settings back = load();
    EXPECT_EQ(back.colorDepth, 32);
    save(back);
    EXPECT_EQ(readText(path + ".bak"), "\x01\x02 not a settings file");
    EXPECT_EQ(load().colorDepth, 32);
}
