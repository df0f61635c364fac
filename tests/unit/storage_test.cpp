/*
 * Checks path lookup in stg2 archives, in plain folders, and in the StorageSet that mounts either.
 * Test archives come from buildStg through file, dir and archive, or byte by byte from rawArchive
 * when a test needs a layout or a damaged field that the packer does not write. openBytes puts the
 * bytes in a temporary file and mounts it, and lookup turns a result into a string. That lets one
 * table of paths, kLookups, run against both StorageFile and LooseFolder.
 */
#include "stg_writer.h"
#include "storage_set.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Leaves isDirectory at its default; dir is the helper that sets it.
StgNode file(const std::string &name, const std::string &data)
{
    StgNode n;
    n.name = name;
    n.data = bytesOf(data);
    return n;
}

// Takes the children by value and moves them in, so nested calls build a tree without copying it
// at each level.
StgNode dir(const std::string &name, std::vector<StgNode> children)
{
    StgNode n;
    n.name = name;
    n.isDirectory = true;
    n.children = std::move(children);
    return n;
}

// The root is a directory with an empty name. The check is an EXPECT because ASSERT cannot return
// from a function that has a result.
std::vector<uint8_t> archive(std::vector<StgNode> children)
{
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(buildStg(dir("", std::move(children)), out, error)) << error;
    return out;
}

// Lookups both back-ends answer alike, of Lib/Main.pyo "lib-main", Main.pyc
// "root-main" and an empty file "empty".
struct LookupCase {
    const char *path;
    // The text found, or "<fail>" when the lookup must not succeed; an empty string means an entry
    // of size zero.
    const char *expect;
};
// Case is ignored and a run of mixed slashes inside a path counts as one separator. A separator at
// the start or the end fails, and so does going on past a file as in Main.pyc\x.
const LookupCase kLookups[] = {
    {"Lib/Main.pyo", "lib-main"},    {"lib\\MAIN.PYO", "lib-main"}, {"Lib\\\\Main.pyo", "lib-main"},
    {"Lib//\\Main.pyo", "lib-main"}, {"MAIN.pyc", "root-main"},    {"empty", ""},
    {"Lib\\", "<fail>"},             {"Lib/", "<fail>"},            {"\\Main.pyc", "<fail>"},
    {"Main.pyc\\x", "<fail>"},       {"Main.py", "<fail>"},         {"", "<fail>"},
    {"Lib/Main.pyo/", "<fail>"},     {"Lib/Missing", "<fail>"},
};

std::string lookup(const StorageSource &f, const char *path)
{
    StorageEntry e;
    if (!f.find(path, e)) {
        // A failed find must leave an empty entry, not stale bytes.
        EXPECT_EQ(e.size(), 0u);
        EXPECT_EQ(e.bytes(), nullptr);
        return "<fail>";
    }
    // Built from pointer and length, since archive data has no terminating zero.
    return std::string(reinterpret_cast<const char *>(e.bytes()), e.size());
}

// Hand-made archives for layouts the packer never writes.
struct RawRecord {
    std::string name;
    // Given separately from the name, so that a record can carry a hash that does not belong to
    // it.
    uint32_t hash;
    uint8_t flag;
    uint32_t size;
    // Counted from the start of the file, so offset 0 points at the magic "stg2".
    uint32_t offset;
};

// One directory with a single bucket holding records, at offset 12.
std::vector<uint8_t> rawArchive(const std::vector<RawRecord> &records, uint16_t stride = 32)
{
    // 12 bytes of file header, 16 of directory header, 8 for the bucket, then the records. The 32
    // spare bytes leave room for a record written with a stride too small for it: with stride 4 a
    // one-letter record runs from 36 to 52, past its slot but inside the 72-byte file.
    std::vector<uint8_t> b(12 + 16 + 8 + stride * records.size() + 32, 0);
    // Both helpers write low byte first; at() throws if a test places a field outside the buffer.
    auto u16 = [&](size_t at, uint32_t v) { b.at(at) = uint8_t(v), b.at(at + 1) = uint8_t(v >> 8); };
    auto u32 = [&](size_t at, uint32_t v) { for (size_t i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (8 * i)); };
    memcpy(b.data(), "stg2", 4);
    u32(4, 1);
    u32(8, 12);
    // Zero hash bits mean a single bucket. The bucket table follows at 28, which is 12 + 16, and
    // its one entry gives the first record at 36 and the number of records.
    b[12] = 0;
    u32(14, 28);
    u16(26, stride);
    u32(28, 36);
    u32(32, uint32_t(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        // A record has 15 fixed bytes: name length at 0, hash at 2, flag at 6, size at 7 and
        // offset at 11. The name follows, so the default stride of 32 holds up to 17 characters.
        size_t r = 36 + stride * i;
        u16(r, uint32_t(records[i].name.size()));
        u32(r + 2, records[i].hash);
        b[r + 6] = records[i].flag;
        u32(r + 7, records[i].size);
        u32(r + 11, records[i].offset);
        memcpy(&b[r + 15], records[i].name.data(), records[i].name.size());
    }
    return b;
}

class StorageTest : public ::testing::Test {
protected:
    // A test that keeps two archives mounted passes different names, so that the second does not
    // overwrite the file behind the first.
    bool openBytes(StorageFile &f, const std::vector<uint8_t> &bytes, const char *name = "a.stg")
    {
        writeBytes(tmp.file(name), bytes);
        return f.open(tmp.file(name).c_str());
    }
    // Being a fixture member, it outlives the StorageFile objects local to a test body, so they
    // are closed before the directory goes.
    TempDir tmp;
};

} // namespace

TEST(StorageNameHash, FoldsAsciiAndSignExtendsHighBytes)
{
    // The expected numbers agree with folding to lower case and then h = (h << 8) ^ h ^ c. For
    // "ab" that is 0x6100 ^ 0x61 ^ 0x62 = 0x6103.
    EXPECT_EQ(storageNameHash("abc"), 0x616260u);
    EXPECT_EQ(storageNameHash("ABC"), 0x616260u);
    EXPECT_EQ(storageNameHash("a"), 0x61u);
    EXPECT_EQ(storageNameHash("ab"), 0x6103u);
    EXPECT_EQ(storageNameHash(""), 0u);
    // Taken as a signed char, 0x80 is -128 and widens to 0xFFFFFF80.
    EXPECT_EQ(storageNameHash("\x80"), 0xFFFFFF80u);
    EXPECT_EQ(storageNameHash("\xff"), 0xFFFFFFFFu);
}

TEST_F(StorageTest, PathLookup)
{
    StorageFile f;
    ASSERT_TRUE(openBytes(f, archive({dir("Lib", {file("Main.pyo", "lib-main"), file("string.pyo", "str")}),
                                      file("Main.pyc", "root-main"), file("empty", "")})));
    for (const LookupCase &c : kLookups) EXPECT_EQ(lookup(f, c.path), c.expect) << c.path;
    StorageEntry e;
    // A null path is answered as not found.
    EXPECT_FALSE(f.find(nullptr, e));
}

TEST_F(StorageTest, DirectoryNamedLastYieldsItsHeader)
{
    StorageFile f;
    ASSERT_TRUE(openBytes(f, archive({dir("Lib", {file("x", "1")}), file("y", "2")})));
    StorageEntry lib;
    ASSERT_TRUE(f.find("LIB", lib));
    EXPECT_GT(lib.size(), 16u);
    // The entry begins with the directory header: hash bits, then the bucket table offset.
    uint32_t table;
    // Copied with memcpy because the field lies two bytes into the header and need not be aligned.
    // The offset counts from the file start, and the table sits right behind the 16-byte header.
    memcpy(&table, lib.bytes() + 2, 4);
    EXPECT_EQ(f.bytes().data() + table, lib.bytes() + 16);
}

TEST_F(StorageTest, BucketRules)
{
    const uint32_t h = storageNameHash("bbb");
    StorageFile f;
    // A record carrying another name's hash is skipped; the first of two equal names wins.
    ASSERT_TRUE(openBytes(f, rawArchive({{"aaa", h, 0, 1, 0}, {"BBB", h, 0, 2, 0}, {"bbb", h, 0, 3, 0}})));
    // The hit is BBB, the first equal name: two bytes from offset 0, the start of the magic.
    EXPECT_EQ(lookup(f, "bbb"), "st");
    // The path is hashed afresh, and the hash stored in aaa's record belongs to bbb, so the name
    // is not even accepted.
    EXPECT_EQ(lookup(f, "aaa"), "<fail>");
}

TEST_F(StorageTest, LeadingSeparatorNeedsEmptyRootName)
{
    // Root: a directory with an empty name pointing back at the root itself.
    StorageFile f;
    // The empty name hashes to 0, flag 1 marks a directory and offset 12 is the root. A leading
    // separator thus steps from the root to itself, after which x yields the four bytes at offset
    // 0.
    std::vector<uint8_t> b = rawArchive({{"", 0, 1, 16, 12}, {"x", storageNameHash("x"), 0, 4, 0}});
    ASSERT_TRUE(openBytes(f, b));
    EXPECT_EQ(lookup(f, "\\x"), "stg2");
    EXPECT_EQ(lookup(f, "/\\x"), "stg2");
    StorageFile g;
    ASSERT_TRUE(openBytes(g, archive({file("x", "data")}), "b.stg"));
    // The packer refuses empty names, so in its archives a path with a leading separator finds
    // nothing.
    EXPECT_EQ(lookup(g, "\\x"), "<fail>");
}

TEST_F(StorageTest, HeaderTest)
{
    std::vector<uint8_t> good = archive({file("a", "1")});
    // Twelve bytes are the bare header and are refused. One byte more is accepted even though the
    // directory is cut off, because open does not look that far.
    std::vector<uint8_t> twelve(good.begin(), good.begin() + 12);
    std::vector<uint8_t> thirteen(good.begin(), good.begin() + 13);
    std::vector<uint8_t> version2 = good;
    version2[4] = 2;
    std::vector<uint8_t> magic = good;
    magic[3] = '3';
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        bool accepted;
    } cases[] = {{"good", good, true},
                 {"12 bytes", twelve, false},
                 {"13 bytes", thirteen, true},
                 {"version 2", version2, false},
                 {"wrong magic", magic, false},
                 {"empty", {}, false}};
    for (const Case &c : cases) {
        StorageFile f;
        EXPECT_EQ(openBytes(f, c.bytes), c.accepted) << c.what;
        EXPECT_EQ(f.isMounted(), c.accepted) << c.what;
    }
    StorageFile missing;
    EXPECT_FALSE(missing.open(tmp.file("nothing.stg").c_str()));
}

// These archives have a valid header and must open; the bad field is to be caught by find.
TEST_F(StorageTest, OutOfRangeFieldsFailTheLookup)
{
    const uint32_t hx = storageNameHash("x");
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"data past the end", rawArchive({{"x", hx, 0, 1000, 20}})},
        {"offset past the end", rawArchive({{"x", hx, 0, 1, 0xFFFFFFF0}})},
        {"subdirectory past the end", rawArchive({{"x", hx, 1, 1, 0xFFFFFF00}})},
        {"record stride too small", rawArchive({{"x", hx, 0, 1, 0}}, 4)},
    };
    for (auto &c : cases) {
        StorageFile f;
        ASSERT_TRUE(openBytes(f, c.bytes)) << c.what;
        EXPECT_EQ(lookup(f, "x"), "<fail>") << c.what;
        EXPECT_EQ(lookup(f, "x/y"), "<fail>") << c.what;
    }
    std::vector<uint8_t> b = rawArchive({{"x", hx, 0, 1, 0}});
    // The offsets are those rawArchive writes. Several values are chosen to wrap: 0xFFFFFFF0 plus
    // a 16-byte header is 0 in 32 bits, so a bound check added up in 32 bits would let it pass.
    struct Patch {
        const char *what;
        size_t at;
        uint32_t value;
        int width;
    } patches[] = {
        {"root offset", 8, 0xFFFFFFF0, 4},    {"hash bits", 12, 40, 1},          {"bucket table", 14, 0xFFFFFFF8, 4},
        {"bucket count", 32, 0xFFFFFFFF, 4}, {"bucket first", 28, 0xFFFFFFF0, 4}, {"name length", 36, 0xFFFF, 2},
    };
    for (const Patch &p : patches) {
        std::vector<uint8_t> damaged = b;
        // Overwrites just the field's own bytes, low byte first, leaving its neighbours intact.
        for (int i = 0; i < p.width; ++i) damaged[p.at + i] = uint8_t(p.value >> (8 * i));
        StorageFile f;
        ASSERT_TRUE(openBytes(f, damaged)) << p.what;
        EXPECT_EQ(lookup(f, "x"), "<fail>") << p.what;
    }
}

// Every single-byte change of a small archive: lookups either fail or hand
// out bytes that lie inside the mapping.
TEST_F(StorageTest, MutatedArchivesStayInsideTheMapping)
{
    std::vector<uint8_t> good = archive({dir("Lib", {file("Main.pyo", "abc")}), file("strings.bin", "xyz")});
    // A nested file, a file in the root, a directory, and a file used as if it were a directory.
    const char *paths[] = {"Lib/Main.pyo", "strings.bin", "Lib", "lib\\main.pyo\\x"};
    for (size_t at = 0; at < good.size(); ++at) {
        for (uint8_t value : {uint8_t(0), uint8_t(0x7F), uint8_t(0xFF), uint8_t(good[at] + 1)}) {
            std::vector<uint8_t> damaged = good;
            damaged[at] = value;
            StorageFile f;
            // A change to the magic or the version makes open fail, and then there is nothing to
            // look up.
            if (!openBytes(f, damaged)) continue;
            for (const char *p : paths) {
                StorageEntry e;
                if (!f.find(p, e)) continue;
                const uint8_t *base = f.bytes().data();
                ASSERT_GE(e.bytes(), base);
                ASSERT_LE(e.bytes() + e.size(), base + f.bytes().size()) << "byte " << at;
            }
        }
    }
}

// A name with a slash would be split on lookup, and of two names differing in case only the first
// could be found, so buildStg must fail and give a reason.
TEST_F(StorageTest, PackerRefusesNamesItCannotStore)
{
    struct Case {
        const char *what;
        StgNode root;
    } cases[] = {
        {"slash", dir("", {file("a/b", "")})},
        {"backslash", dir("", {file("a\\b", "")})},
        {"empty", dir("", {file("", "")})},
        {"case twins", dir("", {file("Main.pyo", ""), file("MAIN.PYO", "")})},
        {"nested case twins", dir("", {dir("Lib", {file("x", ""), file("X", "")})})},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(buildStg(c.root, out, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST_F(StorageTest, ManyEntriesAcrossBuckets)
{
    std::vector<StgNode> files;
    // The contents are i * 7, so a hit on a neighbouring record gives the wrong text.
    for (int i = 0; i < 300; ++i) files.push_back(file("file" + std::to_string(i) + ".dat", std::to_string(i * 7)));
    StorageFile f;
    ASSERT_TRUE(openBytes(f, archive({dir("data", files)})));
    for (int i = 0; i < 300; ++i) {
        std::string path = "DATA/FILE" + std::to_string(i) + ".DAT";
        EXPECT_EQ(lookup(f, path.c_str()), std::to_string(i * 7));
    }
}

class StorageSetTest : public StorageTest {
protected:
    // Adds the smallest string table, one language and one key, because a set does not mount
    // without strings.
    static std::vector<uint8_t> withStrings(std::vector<StgNode> files)
    {
        StringSource s;
        s.languages = {"English"};
        s.keys = {"k"};
        s.texts = {{"v"}};
        std::vector<uint8_t> table = buildStringTable(s);
        StgNode strings;
        strings.name = "strings.bin";
        strings.data = table;
        files.push_back(strings);
        return archive(std::move(files));
    }
};

TEST_F(StorageSetTest, DistrHidesVantrel)
{
    writeBytes(tmp.file("Vantrel.stg"), withStrings({file("Main.pyo", "vantrel"), file("only", "v")}));
    writeBytes(tmp.file("Distr.stg"), archive({file("main.PYO", "distr")}));
    StorageSet set;
    ASSERT_TRUE(set.mountFrom(tmp.path()));
    StorageEntry e;
    ASSERT_TRUE(set.find("Main.pyo", e));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(e.bytes()), e.size()), "distr");
    // Slot 0 is Distr.stg and is asked first; "only" exists just in Vantrel.stg and comes from
    // slot 1.
    EXPECT_EQ(e.file(), &set.slot(0));
    ASSERT_TRUE(set.find("only", e));
    EXPECT_EQ(e.file(), &set.slot(1));
    EXPECT_FALSE(set.find("none", e));
    EXPECT_TRUE(set.strings().find("K").has_value());
    set.unmount();
    EXPECT_FALSE(set.slot(0).isMounted());
    EXPECT_FALSE(set.strings().isLoaded());
}

// The steps build on each other: files stay in the directory from one mount to the next, so their
// order matters.
TEST_F(StorageSetTest, MountFailures)
{
    StorageSet set;
    EXPECT_FALSE(set.mountFrom(tmp.path())) << "no archives";
    writeBytes(tmp.file("Distr.stg"), withStrings({}));
    EXPECT_FALSE(set.mountFrom(tmp.path())) << "only the optional archive";
    writeBytes(tmp.file("Vantrel.stg"), archive({file("Main.pyo", "x")}));
    EXPECT_TRUE(set.mountFrom(tmp.path())) << "strings.bin in the optional archive serves";
    // Unmounted before its file is removed and the other one overwritten.
    set.unmount();
    std::filesystem::remove(tmp.file("Distr.stg"));
    EXPECT_FALSE(set.mountFrom(tmp.path())) << "no strings.bin";
    writeBytes(tmp.file("Vantrel.stg"), withStrings({}));
    writeText(tmp.file("Distr.stg"), "not an archive at all");
    EXPECT_TRUE(set.mountFrom(tmp.path())) << "a damaged optional archive stays unmounted";
    EXPECT_FALSE(set.slot(0).isMounted());
}

class LooseFolderTest : public ::testing::Test {
protected:
    void put(const std::string &rel, const std::string &text)
    {
        std::filesystem::create_directories(std::filesystem::path(tmp.file(rel)).parent_path());
        writeText(tmp.file(rel), text);
    }
    // A second directory that serves as the target of links leading out of the game folder.
    TempDir tmp, outside;
};

// The archive's lookup rules over a folder: the cases of PathLookup, and
// what only a folder can hold.
TEST_F(LooseFolderTest, LookupFollowsTheArchiveRules)
{
    put("game/Lib/Main.pyo", "lib-main");
    put("game/Main.pyc", "root-main");
    put("game/empty", "");
    // Two names that differ only in case, so the test needs a file system that keeps them apart.
    put("game/same.txt", "lower");
    put("game/SAME.txt", "upper");
    put("game/Pics/a.png", "a");
    writeText(outside.file("secret"), "secret");
    std::filesystem::create_directory_symlink(outside.path(), tmp.file("game/out"));
    // A link whose target stays inside the folder is followed, unlike the two that lead outside.
    std::filesystem::create_directory_symlink("Pics", tmp.file("game/alias"));
    std::filesystem::create_symlink(outside.file("secret"), tmp.file("game/secret"));
    LooseFolder f;
    std::string why;
    ASSERT_TRUE(f.open(tmp.file("game"), nullptr, why)) << why;
    for (const LookupCase &c : kLookups) EXPECT_EQ(lookup(f, c.path), c.expect) << c.path;
    // A directory named last gives an empty entry here, where an archive hands out its header. For
    // Same.TXT the winner is SAME.txt, since capital letters come first in byte order.
    const LookupCase cases[] = {
        {"Lib", ""},
        // The spelling asked for wins; otherwise the first in byte order.
        {"same.txt", "lower"},           {"SAME.txt", "upper"},         {"Same.TXT", "upper"},
        // Nothing outside the folder, whichever way it is named.
        {"../game/empty", "<fail>"},     {"Lib/../Main.pyc", "<fail>"}, {"./Main.pyc", "<fail>"},
        {"/etc/passwd", "<fail>"},       {"out/secret", "<fail>"},      {"secret", "<fail>"},
        {"alias/A.PNG", "a"},
    };
    for (const LookupCase &c : cases) EXPECT_EQ(lookup(f, c.path), c.expect) << c.path;
    StorageEntry e;
    EXPECT_FALSE(f.find(nullptr, e));
}

TEST_F(LooseFolderTest, ReloadSeesTheFolderAnew)
{
    put("strings.tsv", "key\tEnglish\nK\tfirst\n");
    StorageSet set;
    std::string why;
    ASSERT_TRUE(set.mountLoose(tmp.path(), nullptr, why)) << why;
    EXPECT_TRUE(set.isLoose());
    EXPECT_FALSE(set.loose().hostPython());
    EXPECT_EQ(set.strings().text(*set.strings().find("K")), "first");
    put("strings.tsv", "key\tEnglish\nK\tsecond\n");
    put("Host-Python", "");
    EXPECT_EQ(set.strings().text(*set.strings().find("K")), "first") << "a pass reads one state of the folder";
    ASSERT_TRUE(set.reloadLoose(why)) << why;
    EXPECT_EQ(set.strings().text(*set.strings().find("K")), "second");
    EXPECT_TRUE(set.loose().hostPython());
    // The row lacks its English column, which makes the table invalid, and the reload has to fail
    // and say why.
    put("strings.tsv", "key\tEnglish\nK\n");
    EXPECT_FALSE(set.reloadLoose(why));
    EXPECT_NE(why.find("no valid strings.tsv or strings.bin"), std::string::npos) << why;
    set.unmount();
    EXPECT_FALSE(set.isLoose());
    EXPECT_FALSE(set.mountLoose(tmp.file("strings.tsv"), nullptr, why)) << "a file is no folder";
}
