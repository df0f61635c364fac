/*
 * Checks string tables from the tab-separated source text through to lookups. The fixture parses a
 * source, builds the binary table, loads it for one language and reads texts by key. Tests that
 * damage a table change the stored bytes and load them again without parsing. The parser's own
 * errors are tested apart from the fixture, since they arise before a table exists.
 */
#include "stg_writer.h"
#include "string_table.h"
#include "test_util.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

class StringTableTest : public ::testing::Test {
protected:
    bool load(const std::string &source, uint32_t language = 0)
    {
        std::string error;
        StringSource parsed;
        if (!parseStringSource(source, parsed, error)) {
            // A source that does not parse is a mistake in the test itself, so it is reported here
            // with the parser's message besides returning false.
            ADD_FAILURE() << error;
            return false;
        }
        bytes = buildStringTable(parsed);
        return loadBytes(language);
    }
    bool loadBytes(uint32_t language = 0)
    {
        entry.set(bytes.data(), uint32_t(bytes.size()));
        return table.loadFrom(entry, language);
    }
    std::string text(std::string_view key)
    {
        auto i = table.find(key);
        // A marker keeps a missing key apart from a key whose text is empty.
        return i ? std::string(table.text(*i)) : "<none>";
    }

    // These bytes are a member because entry is given a pointer into them. They have to outlive
    // load(), as text() reads the table after it has returned.
    std::vector<uint8_t> bytes;
    StorageEntry entry;
    StringTable table;
};

// The literal is split after \xA7 because a hex escape would otherwise swallow the "a" of "ais".
// The Zero row holds a backslash and a 0 for the parser to decode, not a real zero byte, which
// would end the literal early.
const char *kThreeLanguages =
    "# test table\n"
    "key\tEnglish\tDeutsch\tFran\xC3\xA7" "ais\n"
    "Ok\tOK\tOK\tD'accord\n"
    "Cancel\tCancel\tAbbrechen\tAnnuler\n"
    "Okay\tfine\tgut\tbien\n"
    "Zero\ta\\0b\tc\td\n"
    "Euro\t\xE2\x82\xAC\tx\ty\n"
    "_under\tu\tu\tu\n";

} // namespace

TEST_F(StringTableTest, FindByLengthThenFoldedBytes)
{
    ASSERT_TRUE(load(kThreeLanguages));
    struct Case {
        const char *key;
        const char *text;
    } cases[] = {
        {"Ok", "OK"},       {"OK", "OK"},     {"oK", "OK"},     {"Okay", "fine"},  {"OKAY", "fine"},
        {"O", "<none>"},    {"Oka", "<none>"}, {"Okays", "<none>"}, {"Cancel", "Cancel"},
        {"_UNDER", "u"},    {"", "<none>"},   {"Euro", "\x80"},
    };
    for (const Case &c : cases) EXPECT_EQ(text(c.key), c.text) << c.key;
}

TEST_F(StringTableTest, TextsKeepEmbeddedZeroBytes)
{
    ASSERT_TRUE(load(kThreeLanguages));
    // The length is given explicitly, since a string made from the plain literal would stop after
    // "a".
    EXPECT_EQ(text("zero"), std::string("a\0b", 3));
}

TEST_F(StringTableTest, LanguagesAndClampedSelection)
{
    ASSERT_TRUE(load(kThreeLanguages, 2));
    EXPECT_EQ(table.languageCount(), 3u);
    EXPECT_EQ(table.languageName(0).value(), "English");
    EXPECT_EQ(table.languageName(2).value(), "Fran\xE7" "ais");
    EXPECT_FALSE(table.languageName(3).has_value());
    EXPECT_FALSE(table.languageName(uint32_t(-1)).has_value());
    EXPECT_EQ(text("Cancel"), "Annuler");
    // With three languages the last index is 2, so a request for 99 selects the same texts as 2.
    // By contrast, languageName() does not clamp and gives no value for index 3.
    ASSERT_TRUE(load(kThreeLanguages, 99));
    EXPECT_EQ(text("Cancel"), "Annuler");
    ASSERT_TRUE(load(kThreeLanguages, 1));
    EXPECT_EQ(text("Cancel"), "Abbrechen");
}

TEST_F(StringTableTest, EmptyTable)
{
    ASSERT_TRUE(load("key\tEnglish\n"));
    EXPECT_EQ(text("anything"), "<none>");
    EXPECT_EQ(table.languageCount(), 1u);
}

TEST_F(StringTableTest, DamagedTablesAreRefused)
{
    ASSERT_TRUE(load(kThreeLanguages));
    const std::vector<uint8_t> good = bytes;
    auto put = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i)); };
    struct Case {
        const char *what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"key count", 8, 0x10000000},      {"text tables", 12, 0xFFFFFFF0}, {"language count", 16, 1000},
        {"language names", 20, 0xFFFFFF00}, {"key offset", 24, 0xFFFFFFF0},  {"key length", 28, 0x7FFFFFFF},
    };
    for (const Case &c : cases) {
        // Starting from the good bytes keeps one damaged field per case. The table was loaded
        // before, so the isLoaded() check also shows that a refused load drops the previous
        // contents.
        bytes = good;
        put(c.at, c.value);
        EXPECT_FALSE(loadBytes()) << c.what;
        EXPECT_FALSE(table.isLoaded()) << c.what;
    }
    // Twenty bytes end just before the field at offset 20 that holds the place of the language
    // names.
    bytes.assign(good.begin(), good.begin() + 20);
    EXPECT_FALSE(loadBytes()) << "truncated header";
}

TEST(StringSource, Errors)
{
    struct Case {
        const char *what;
        const char *source;
    } cases[] = {
        {"no header", "# only a comment\n"},
        {"bad header", "name\tEnglish\nk\tv\n"},
        {"missing column", "key\tEnglish\tDeutsch\nk\tv\n"},
        {"duplicate key by case", "key\tEnglish\nabc\t1\nABC\t2\n"},
        {"no code page form", "key\tEnglish\nk\t\xE2\x98\x83\n"},
        {"bad utf-8", "key\tEnglish\nk\t\xC3\n"},
        {"overlong utf-8", "key\tEnglish\nk\t\xC0\x80\n"},
        {"bad escape", "key\tEnglish\nk\t\\q\n"},
        {"empty key", "key\tEnglish\n\tv\n"},
    };
    for (const Case &c : cases) {
        StringSource s;
        std::string error;
        EXPECT_FALSE(parseStringSource(c.source, s, error)) << c.what;
        EXPECT_NE(error, "") << c.what;
    }
}
