/*
 * Exercises the registry store at two levels: RegFileText, which turns a list of values into
 * REGEDIT4 text and back, and RegKey, which opens a file of such text, looks values up, changes
 * them and writes them out. The text tests work on strings in memory and check parse's lossless
 * flag along with the values. The key tests run in a temporary directory: one RegKey writes and is
 * closed or goes out of scope, and then the file is read raw or opened by a second RegKey. That
 * way what is checked has been through the disk.
 */
#include "reg_store.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The list takes ints so that a caller can write 0xff or 'a' without a narrowing error; the cast
// keeps the low eight bits of each.
std::vector<uint8_t> bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(uint8_t(b));
    return v;
}

} // namespace

// Fixes the written form for each kind of value. Text goes out quoted when it is plain printable
// characters, as with Name, and as hex(1) when it is a lone zero byte or holds 0xe9. A type
// without a form of its own, such as 7, is written as hex(7).
TEST(RegFileText, WritesTheExportFormat)
{
    std::vector<RegValue> values = {
        {"Gfx", kRegBinary, bytes({0x20, 0x07})},
        {"Count", kRegDword, bytes({0xff, 0xff, 0xff, 0xff})},
        {"Name", kRegSz, bytesOf("a \"q\" \\ b")},
        {"Empty", kRegSz, bytes({0})},
        {"Latin", kRegSz, bytes({'a', 0xe9})},
        {"Odd", 7, bytes({1, 2})},
    };
    EXPECT_EQ(RegFileText::format(RegRoot::CurrentUser, values),
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestrix\\Vantrel]\n"
              "\"Gfx\"=hex:20,07\n"
              "\"Count\"=dword:ffffffff\n"
              "\"Name\"=\"a \\\"q\\\" \\\\ b\"\n"
              "\"Empty\"=hex(1):00\n"
              "\"Latin\"=hex(1):61,e9\n"
              "\"Odd\"=hex(7):01,02\n");
    // An empty list still produces the key heading, and the heading follows the root passed in.
    EXPECT_NE(RegFileText::format(RegRoot::LocalMachine, {}).find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrix\\Vantrel]"),
              std::string::npos);
}

// Values the plain forms cannot express must survive too: a two-byte dword, text ending in a zero
// byte, an empty binary and a name holding a quote and a backslash.
TEST(RegFileText, RoundTripsEveryValueKind)
{
    std::vector<uint8_t> longList(200);
    // 37 is odd, so the products differ modulo 256 for all 200 indexes; index 7 gives 259, stored
    // as 3. A lost or swapped byte therefore shows up.
    for (size_t i = 0; i < longList.size(); ++i) longList[i] = uint8_t(i * 37);
    std::vector<RegValue> values = {
        {"Score", kRegBinary, longList},      {"Dword", kRegDword, bytes({1, 2, 3, 4})},
        {"Short", kRegDword, bytes({1, 2})},  {"Text", kRegSz, bytesOf("plain text")},
        {"Nul", kRegSz, bytes({'a', 0})},     {"Nothing", kRegBinary, {}},
        {"Quote\"d\\", kRegSz, bytesOf("x")},
    };
    std::string text = RegFileText::format(RegRoot::CurrentUser, values);
    EXPECT_NE(text.find("\\\n  "), std::string::npos) << "long lists wrap";
    // Starts out false, so the check below passes only if parse sets it.
    bool lossless = false;
    std::vector<RegValue> back = RegFileText::parse(text, RegRoot::CurrentUser, lossless);
    EXPECT_TRUE(lossless);
    // Stops the test on a wrong count, because the loop indexes back with the positions of values.
    ASSERT_EQ(back.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(back[i].name, values[i].name);
        EXPECT_EQ(back[i].type, values[i].type) << values[i].name;
        EXPECT_EQ(back[i].data, values[i].data) << values[i].name;
    }
}

// Input a person or another editor may leave behind: CRLF line ends, a comment line, a key name in
// lower case, a space after a comma, a continued hex list and a dword of two digits.
TEST(RegFileText, ReadsWhatEditorsWrite)
{
    std::string text = "REGEDIT4\r\n\r\n; edited by hand\r\n[hkey_current_user\\software\\kestrix\\vantrel]\r\n"
                       "\"A\"=hex:01, 02,\\\r\n    03\r\n\"B\"=dword:1F\r\n\"a\"=hex:09\r\n";
    bool lossless = false;
    auto values = RegFileText::parse(text, RegRoot::CurrentUser, lossless);
    EXPECT_TRUE(lossless);
    ASSERT_EQ(values.size(), 2u);
    // B comes first because the later "a" does not take over the place of "A"; the old entry goes
    // and the new one stands at the end, with its own spelling.
    EXPECT_EQ(values[0].name, "B");
    // 1F is read as the number 0x0000001f and kept low byte first, giving 1f 00 00 00.
    EXPECT_EQ(values[0].data, bytes({0x1f, 0, 0, 0}));
    EXPECT_EQ(values[1].name, "a") << "a later value replaces an earlier one of the same name";
    EXPECT_EQ(values[1].data, bytes({9}));
}

TEST(RegFileText, DamagedTextKeepsWhatParsesAndSaysSo)
{
    // The values field is how many entries must survive. In "bad hex" A is dropped for its 0g
    // while B on the next line is still read, so the count is 1.
    struct Case {
        const char *what;
        std::string text;
        size_t values;
    } cases[] = {
        {"not an export", "garbage\n\"A\"=hex:01\n", 0},
        {"bad hex", "REGEDIT4\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestrix\\Vantrel]\n\"A\"=hex:0g\n\"B\"=hex:01\n", 1},
        {"other key", "REGEDIT4\n[HKEY_CURRENT_USER\\Other]\n\"A\"=hex:01\n", 0},
        {"unterminated name", "REGEDIT4\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestrix\\Vantrel]\n\"A=hex:01\n", 0},
        {"long dword", "REGEDIT4\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestrix\\Vantrel]\n\"A\"=dword:123456789\n", 0},
        {"binary junk", std::string("REGEDIT4\n\0\xff\xfe\n", 13), 0},
    };
    for (const Case &c : cases) {
        // Starts out true, so that parse has to clear it for the check to pass.
        bool lossless = true;
        EXPECT_EQ(RegFileText::parse(c.text, RegRoot::CurrentUser, lossless).size(), c.values) << c.what;
        EXPECT_FALSE(lossless) << c.what;
    }
}

TEST(RegKey, WritesAtomicallyAndKeepsDamagedFilesAside)
{
    TempDir tmp;
    std::string path = tmp.file("sub/dir/user.reg");
    {
        RegKey key;
        // Nothing exists at this path yet; opening still succeeds and gives a key without values.
        ASSERT_TRUE(key.openFile(path, RegRoot::CurrentUser));
        EXPECT_EQ(key.query("x"), nullptr);
        uint8_t v[] = {1, 2, 3};
        key.set("X", kRegBinary, v, 3);
        // close reports whether the write worked, which the destructor has no way to tell.
        EXPECT_TRUE(key.close());
    }
    {
        RegKey key;
        ASSERT_TRUE(key.openFile(path, RegRoot::CurrentUser));
        ASSERT_NE(key.query("x"), nullptr) << "names compare without case";
        EXPECT_EQ(key.query("x")->data, bytes({1, 2, 3}));
    }
    // The file parsed without loss, so no copy was set aside.
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));

    // X can be read and the Y line cannot, so rewriting this file would lose Y's text.
    const std::string damaged = "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestrix\\Vantrel]\n\"X\"=hex:05\n\"Y\"=?\n";
    writeText(path, damaged);
    {
        RegKey key;
        ASSERT_TRUE(key.openFile(path, RegRoot::CurrentUser));
        EXPECT_EQ(key.query("X")->data, bytes({5}));
        uint8_t v[] = {6};
        // There is no close call here: the end of the scope has to write the file.
        key.set("Z", kRegBinary, v, 1);
    }
    // The copy holds the damaged text unchanged, Y line included, while the new file has the
    // surviving X next to the added Z.
    EXPECT_EQ(readText(path + ".bak"), damaged);
    std::string now = readText(path);
    EXPECT_NE(now.find("\"X\"=hex:05"), std::string::npos);
    EXPECT_NE(now.find("\"Z\"=hex:06"), std::string::npos);
    // A temporary file left over from the writing would turn up in this listing.
    for (auto &e : std::filesystem::directory_iterator(tmp.file("sub/dir")))
        EXPECT_TRUE(e.path().filename() == "user.reg" || e.path().filename() == "user.reg.bak") << e.path();
}

// Opening succeeds even on text that is no export, and without a set call neither the file nor a
// backup is written.
TEST(RegKey, UnwrittenKeyLeavesTheFileAlone)
{
    TempDir tmp;
    std::string path = tmp.file("user.reg");
    writeText(path, "something else entirely");
    {
        RegKey key;
        ASSERT_TRUE(key.openFile(path, RegRoot::CurrentUser));
    }
    EXPECT_EQ(readText(path), "something else entirely");
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
}

// Saving the values the file holds already leaves it as it is, hand-made
// layout included; a changed value or a new one rewrites it.
TEST(RegKey, SameValuesAgainLeaveTheFileAlone)
{
    TempDir tmp;
    std::string path = tmp.file("user.reg");
    // The two blank lines at the end are not part of what format writes, so a needless rewrite
    // would change the text even with equal values.
    const std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestrix\\Vantrel]\n\"X\"=hex:01,02\n\n\n";
    const uint8_t same[] = {1, 2}, other[] = {1, 3};
    // The data pointer and size go straight to set, so "fewer bytes" passes the array same with
    // size 1 and stores just 01.
    struct Case {
        const char *what, *name;
        uint32_t type;
        const uint8_t *data;
        size_t size;
        bool rewrites;
    } cases[] = {
        {"same value", "X", kRegBinary, same, 2, false},
        {"same value, name in other case", "x", kRegBinary, same, 2, false},
        {"other bytes", "X", kRegBinary, other, 2, true},
        {"fewer bytes", "X", kRegBinary, same, 1, true},
        {"other type", "X", kRegDword, same, 2, true},
        {"new name", "Y", kRegBinary, same, 2, true},
    };
    for (const Case &c : cases) {
        // Each case starts from the same text, so that an earlier rewrite cannot influence a later
        // one.
        writeText(path, text);
        {
            RegKey key;
            ASSERT_TRUE(key.openFile(path, RegRoot::CurrentUser));
            // Setting an equal value counts as success, although nothing is to be written.
            EXPECT_TRUE(key.set(c.name, c.type, c.data, c.size)) << c.what;
            EXPECT_TRUE(key.close()) << c.what;
        }
        EXPECT_EQ(readText(path) != text, c.rewrites) << c.what;
        RegKey key;
        ASSERT_TRUE(key.openFile(path, RegRoot::CurrentUser));
        ASSERT_NE(key.query(c.name), nullptr) << c.what;
        EXPECT_EQ(key.query(c.name)->data, std::vector<uint8_t>(c.data, c.data + c.size)) << c.what;
        EXPECT_EQ(key.query(c.name)->type, c.type) << c.what;
    }
}

TEST(RegKey, StorePathFollowsXdgConfigHome)
{
    const char *old = getenv("XDG_CONFIG_HOME");
    // The string is copied before setenv runs, since the pointer from getenv may no longer hold
    // the old value after it.
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/somewhere/cfg", 1);
    // These are EXPECT checks so that a failure still reaches the restoring code below; the
    // variable belongs to the whole process.
    EXPECT_EQ(regStorePath(RegRoot::CurrentUser), "/somewhere/cfg/Kestrix/Vantrel/user.reg");
    EXPECT_EQ(regStorePath(RegRoot::LocalMachine), "/somewhere/cfg/Kestrix/Vantrel/machine.reg");
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(RegKey, NamesWithAnyByteAreStoredAndFoundAgain)
{
    // Covers high bytes, control characters, a quote, a backslash and the empty name. The name
    // \x41 is four literal characters and must not come back as the letter A.
    const std::string names[] = {
        "H\xf6he", "\xe9t\xe9", "\xff", "Tab\there", "Line\nbreak", "Del\x7f", "Quote\"back\\slash", "\\x41", "",
    };
    TempDir tmp;
    std::string path = tmp.file("user.reg");
    {
        RegKey key;
        ASSERT_TRUE(key.openFile(path, RegRoot::CurrentUser));
        for (size_t i = 0; i < std::size(names); ++i) {
            // The number is the index plus one, so a mix-up between two names is seen; the first
            // name gets 01 00 00 00, written as dword:00000001.
            uint8_t v[] = {uint8_t(i + 1), 0, 0, 0};
            EXPECT_TRUE(key.set(names[i], kRegDword, v, 4)) << names[i];
        }
        ASSERT_TRUE(key.close());
    }
    std::string text = readText(path);
    // The file stays printable ASCII whatever the names hold. The loop variable is unsigned so
    // that a byte such as 0xf6 compares as 246 and not as a negative number.
    for (unsigned char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "byte " << int(c) << " in\n" << text;
    EXPECT_NE(text.find("\"H\\xf6he\"=dword:00000001"), std::string::npos) << text;

    RegKey key;
    ASSERT_TRUE(key.openFile(path, RegRoot::CurrentUser));
    // An equal count shows that no two names were merged into one.
    EXPECT_EQ(key.values().size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        const RegValue *v = key.query(names[i]);
        ASSERT_NE(v, nullptr) << names[i];
        EXPECT_EQ(v->name, names[i]);
        EXPECT_EQ(v->data, bytes({int(i + 1), 0, 0, 0})) << names[i];
    }
}

// Names may hold escaped bytes with hex digits in either case, or the raw bytes themselves. An
// escape without two hex digits just loses its backslash, so \x4 reads as x4, and it does not
// count as damage.
TEST(RegFileText, ReadsEscapedAndRawBytesInNames)
{
    struct Case {
        const char *line;
        std::string name;
    } cases[] = {
        {"\"H\\xf6he\"=hex:01", "H\xf6he"},
        {"\"H\\xF6he\"=hex:01", "H\xf6he"},
        {"\"H\xf6he\"=hex:01", "H\xf6he"},
        {"\"\\x00\\x7f\"=hex:01", std::string("\0\x7f", 2)},
        {"\"\\x4\"=hex:01", "x4"},
        {"\"\\xg1\"=hex:01", "xg1"},
        {"\"end\\x\"=hex:01", "endx"},
    };
    for (const Case &c : cases) {
        std::string text = std::string("REGEDIT4\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestrix\\Vantrel]\n") + c.line + "\n";
        bool lossless = false;
        auto values = RegFileText::parse(text, RegRoot::CurrentUser, lossless);
        EXPECT_TRUE(lossless) << c.line;
        ASSERT_EQ(values.size(), 1u) << c.line;
        EXPECT_EQ(values[0].name, c.name) << c.line;
    }
}

// Whatever the store accepts it must read back, so a value that would make
// the file too large to read is refused and nothing else is touched.
TEST(RegKey, RefusesValuesTheFileCouldNotHoldAndKeepsTheRest)
{
    // In hex form a byte takes about three characters, such as "01,", while a letter in quoted
    // text takes one. So 1,000,000 control bytes need some 3 million characters and fit, 1,500,000
    // need some 4.5 million and do not. The letters put the limit between 4.0 and 4.2 million.
    struct Case {
        const char *what;
        uint32_t type;
        size_t size;
        uint8_t byte;
        bool fits;
    } cases[] = {
        {"small text", kRegSz, 100, 'a', true},
        {"a megabyte of control bytes", kRegSz, 1000000, 1, true},
        {"1.5 MB of control bytes", kRegSz, 1500000, 1, false},
        {"4 MB of letters", kRegSz, 4000000, 'a', true},
        {"4.2 MB of letters", kRegSz, 4200000, 'a', false},
        {"1.5 MB binary", kRegBinary, 1500000, 0xfe, false},
        {"16 MB binary", kRegBinary, 16u << 20, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        std::string path = tmp.file("user.reg");
        {
            RegKey key;
            ASSERT_TRUE(key.openFile(path, RegRoot::CurrentUser));
            uint8_t v[] = {7, 0, 0, 0};
            key.set("Keep", kRegDword, v, 4);
            // An earlier value under the same name gives a refused set something to preserve.
            std::vector<uint8_t> old(300, 'o');
            key.set("Blob", kRegSz, old.data(), old.size());
            ASSERT_TRUE(key.close());
        }
        const std::string before = readText(path);
        std::vector<uint8_t> data(c.size, c.byte);
        {
            RegKey key;
            ASSERT_TRUE(key.openFile(path, RegRoot::CurrentUser));
            EXPECT_EQ(key.set("Blob", c.type, data.data(), data.size()), c.fits);
            // Looked up before close, so this checks the values in memory; the file is checked
            // further down.
            ASSERT_NE(key.query("Blob"), nullptr);
            EXPECT_EQ(key.query("Blob")->data.size(), c.fits ? c.size : 300u) << "a refused value changes nothing";
            EXPECT_TRUE(key.close());
        }
        if (!c.fits) {
            EXPECT_EQ(readText(path), before) << "the file stays as it was";
        }
        EXPECT_FALSE(std::filesystem::exists(path + ".bak"));

        // Reopening proves that an accepted value can be read back from disk, and that Keep was
        // not harmed by its large neighbour.
        RegKey key;
        ASSERT_TRUE(key.openFile(path, RegRoot::CurrentUser));
        ASSERT_NE(key.query("Keep"), nullptr);
        EXPECT_EQ(key.query("Keep")->data, bytes({7, 0, 0, 0}));
        ASSERT_NE(key.query("Blob"), nullptr);
        EXPECT_EQ(key.query("Blob")->data, c.fits ? data : std::vector<uint8_t>(300, 'o'));
    }
}
