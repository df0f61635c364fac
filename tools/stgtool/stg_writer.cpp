/*
 * Builds two binary formats entirely in memory: archives from a tree of nodes, and string tables
 * from tab-separated text. For an archive, readFolder fills the tree from disk and buildStg checks
 * the names, assigns a position to every directory and file, and only then writes, because records
 * hold absolute offsets of things placed later. For a string table, parseStringSource splits,
 * unescapes and converts each line, and buildStringTable sorts the keys and writes them with their
 * texts. Bucket choice and key order come from storageNameHash and compareStringKeys, so a reader
 * has to use the same functions to find anything. Numbers are stored low byte first.
 */
#include "stg_writer.h"

#include "storage_file.h"
#include "string_table.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace vantrel {

namespace {

// Neither put function grows the buffer; the caller must have sized it to cover the bytes written.
void putU16(std::vector<uint8_t> &b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}

// 0x01020304 is stored as the bytes 04 03 02 01, whatever the byte order of the machine.
void putU32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The result serves only as a key for finding duplicates; names and keys are stored with the case
// they came with.
std::string folded(const std::string &name)
{
    std::string s = name;
    for (char &c : s) c = char(asciiLower(uint8_t(c)));
    return s;
}

// Goes down the tree depth first and stops at the first bad name. The where argument is the path
// so far, ending in a slash except at the root, and is used only in messages.
bool checkNames(const StgNode &dir, const std::string &where, std::string &error)
{
    // A new map for each directory means the same name may appear in different folders, while
    // "Readme" and "README" in one folder collide.
    std::map<std::string, const StgNode *> seen;
    for (const StgNode &child : dir.children) {
        const std::string &n = child.name;
        std::string path = where + n;
        // A record stores the name length in 16 bits, hence the upper limit. The explicit length
        // of 3 puts the zero byte into the set of refused characters; without it the set would end
        // at the backslash.
        if (n.empty() || n.size() > 0xFFFF ||
            n.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
            error = "name cannot be stored: \"" + path + "\"";
            return false;
        }
        if (!seen.emplace(folded(n), &child).second) {
            error = "names differ only in letter case: \"" + path + "\"";
            return false;
        }
        if (child.isDirectory && !checkNames(child, path + "/", error)) return false;
    }
    return true;
}

// Position and shape of one directory block: a header, a table of buckets, then the records.
// Records of one directory all take stride bytes, based on its longest name, so names of 3 and 10
// bytes both use kRecordFixedSize + 10.
struct DirLayout {
    const StgNode *node;
    uint8_t hashBits;
    uint16_t stride;
    uint64_t offset;
    uint64_t size;
};

DirLayout layoutFor(const StgNode &dir)
{
    // The bucket count is the smallest power of two that is not below the number of children: 5
    // children give 3 bits and 8 buckets. An empty directory keeps 0 bits and one bucket, so its
    // block is never empty.
    DirLayout l{&dir, 0, uint16_t(StorageFile::kRecordFixedSize), 0, 0};
    while ((uint64_t(1) << l.hashBits) < dir.children.size()) ++l.hashBits;
    size_t longest = 0;
    for (const StgNode &c : dir.children) longest = std::max(longest, c.name.size());
    l.stride = uint16_t(std::min<size_t>(0xFFFF, StorageFile::kRecordFixedSize + longest));
    // Each bucket takes 8 bytes, an offset and a count. The sum is kept in 64 bits so that an
    // oversized archive is caught by the limit in buildStg instead of wrapping around.
    l.size = StorageFile::kDirHeaderSize + (uint64_t(8) << l.hashBits) + uint64_t(l.stride) * dir.children.size();
    return l;
}

} // namespace

bool buildStg(const StgNode &root, std::vector<uint8_t> &out, std::string &error)
{
    if (!checkNames(root, "", error)) return false;
    for (const StgNode &c : root.children)
        if (c.name.size() + StorageFile::kRecordFixedSize > 0xFFFF) {
            error = "name too long: \"" + c.name + "\"";
            return false;
        }

    // Directories first (breadth first), then every file's bytes.
    std::vector<DirLayout> dirs;
    // Nodes are identified by address in this map and in dataOffset, which works because the tree
    // is const here and its vectors do not move.
    std::map<const StgNode *, size_t> dirIndex;
    std::deque<const StgNode *> queue{&root};
    uint64_t at = StorageFile::kHeaderSize;
    // The root is taken first and therefore sits directly after the archive header. A directory
    // gets its offset when it leaves the queue, so dirs ends up in file order.
    while (!queue.empty()) {
        const StgNode *d = queue.front();
        queue.pop_front();
        DirLayout l = layoutFor(*d);
        l.offset = at;
        at += l.size;
        dirIndex[d] = dirs.size();
        dirs.push_back(l);
        for (const StgNode &c : d->children)
            if (c.isDirectory) queue.push_back(&c);
    }
    // File contents follow the last directory block, in the order in which their parents were laid
    // out, with no gaps between them.
    std::map<const StgNode *, uint64_t> dataOffset;
    for (const DirLayout &l : dirs)
        for (const StgNode &c : l.node->children)
            if (!c.isDirectory) {
                dataOffset[&c] = at;
                at += c.data.size();
            }
    // Offsets and sizes are stored in 32 bits. Testing the total once, before anything is
    // allocated, covers the narrowing casts of offsets and sizes below.
    if (at > 0xFFFFFFFFull) {
        error = "archive would exceed 4 GiB";
        return false;
    }

    // Everything starts as zero, so bytes that are not written below, such as the space after a
    // short name, have a fixed value and equal trees give equal archives.
    out.assign(size_t(at), 0);
    memcpy(out.data(), "stg2", 4);
    putU32(out, 4, StorageFile::kVersion);
    putU32(out, 8, uint32_t(dirs[0].offset));
    for (const DirLayout &l : dirs) {
        size_t h = size_t(l.offset);
        size_t buckets = size_t(1) << l.hashBits;
        size_t table = h + StorageFile::kDirHeaderSize;
        out[h] = l.hashBits;
        // Like the other offsets, this one counts from the start of the archive, not from the
        // directory block.
        putU32(out, h + 2, uint32_t(table));
        putU32(out, h + 6, uint32_t(l.node->children.size()));
        putU16(out, h + 14, l.stride);
        // Masking with buckets - 1 keeps the low bits of the hash, which works only because the
        // count is a power of two. With 8 buckets a hash of 0x2D goes to bucket 5.
        std::vector<std::vector<const StgNode *>> byBucket(buckets);
        for (const StgNode &c : l.node->children)
            byBucket[storageNameHash(c.name) & (buckets - 1)].push_back(&c);
        size_t record = table + 8 * buckets;
        for (size_t b = 0; b < buckets; ++b) {
            // Records of one bucket lie next to each other, so a first offset and a count describe
            // them. An empty bucket gets count 0 and the offset at which the next record would
            // start.
            putU32(out, table + 8 * b, uint32_t(record));
            putU32(out, table + 8 * b + 4, uint32_t(byBucket[b].size()));
            for (const StgNode *c : byBucket[b]) {
                putU16(out, record, uint16_t(c->name.size()));
                putU32(out, record + 2, storageNameHash(c->name));
                out[record + 6] = c->isDirectory ? 1 : 0;
                // For a directory the size field covers its own block, that is header, buckets and
                // records, and not the contents of the files below it.
                if (c->isDirectory) {
                    const DirLayout &sub = dirs[dirIndex[c]];
                    putU32(out, record + 7, uint32_t(sub.size));
                    putU32(out, record + 11, uint32_t(sub.offset));
                } else {
                    putU32(out, record + 7, uint32_t(c->data.size()));
                    putU32(out, record + 11, uint32_t(dataOffset[c]));
                    std::copy(c->data.begin(), c->data.end(), out.begin() + ptrdiff_t(dataOffset[c]));
                }
                // The name has no terminator; its end is known from the length at the start of the
                // record.
                memcpy(&out[record + StorageFile::kRecordFixedSize], c->name.data(), c->name.size());
                record += l.stride;
            }
        }
    }
    return true;
}

bool readFolder(const std::string &path, StgNode &root, std::string &error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // The error_code forms report failures without throwing. The test after the loop therefore
    // covers both a folder that cannot be opened and an error partway through.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    if (ec) {
        error = path + ": " + ec.message();
        return false;
    }
    // The order in which a file system lists entries is unspecified; sorting makes the same folder
    // give the same tree each time.
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return a.path().filename() < b.path().filename(); });
    root.isDirectory = true;
    for (const fs::directory_entry &e : entries) {
        StgNode child;
        child.name = e.path().filename().string();
        // These tests follow symbolic links, so a link to a file or folder is stored as what it
        // points to.
        if (e.is_directory(ec)) {
            child.isDirectory = true;
            if (!readFolder(e.path().string(), child, error)) return false;
        } else if (e.is_regular_file(ec)) {
            std::ifstream in(e.path(), std::ios::binary);
            child.data.assign(std::istreambuf_iterator<char>(in), {});
            // A file that cannot be opened leaves the stream in a failed state with no data; this
            // stops it from being stored as an empty file.
            if (!in.good() && !in.eof()) {
                error = e.path().string() + ": read failed";
                return false;
            }
        } else {
            // Entries of other kinds, such as sockets or links to nothing, are left out without an
            // error.
            continue;
        }
        root.children.push_back(std::move(child));
    }
    return true;
}

bool utf8ToCp1252(const std::string &in, std::string &out, uint32_t &bad)
{
    // Entry i is the code point for byte 0x80 + i, and 0 marks a byte that has no character. The
    // bytes from 0xA0 up need no table because they equal their code points.
    static const uint16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    out.clear();
    for (size_t i = 0; i < in.size();) {
        uint8_t c = uint8_t(in[i]);
        // Number of continuation bytes promised by the lead byte, or -1 for a byte that cannot
        // start a character. The next test also refuses a sequence cut off by the end of the
        // input.
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + size_t(extra) >= in.size()) {
            bad = 0xFFFD;
            return false;
        }
        // The mask drops the length marker of the lead byte. For E2 82 AC it keeps 2, the loop
        // then makes 0x82 and 0x20AC, and the table turns that into byte 0x80.
        uint32_t cp = extra ? c & (0x3F >> extra) : c;
        for (int k = 1; k <= extra; ++k) {
            uint8_t cc = uint8_t(in[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80) {
                bad = 0xFFFD;
                return false;
            }
            cp = cp << 6 | (cc & 0x3F);
        }
        // Refuses characters written with more bytes than they need: C1 81 would decode to 0x41,
        // which is below the 0x80 minimum for two bytes.
        static const uint32_t smallest[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < smallest[extra] || cp > 0x10FFFF) {
            bad = 0xFFFD;
            return false;
        }
        i += size_t(extra) + 1;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += char(cp);
            continue;
        }
        const uint16_t *hit = std::find(high, high + 32, cp);
        if (cp == 0 || hit == high + 32) {
            bad = cp;
            return false;
        }
        out += char(0x80 + (hit - high));
    }
    return true;
}

namespace {

bool unescape(const std::string &in, std::string &out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        // A backslash at the very end has nothing to escape and is refused, as is an unknown
        // letter after one, so a typing mistake does not slip into the text.
        if (++i == in.size()) return false;
        switch (in[i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        default: return false;
        }
    }
    return true;
}

std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> cols;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        // Without another tab the length is far larger than the rest of the line, and substr cuts
        // it to what is there. Empty columns are kept: a line with two tabs in a row still gives a
        // column between them.
        cols.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return cols;
        start = tab + 1;
    }
}

} // namespace

bool parseStringSource(const std::string &utf8, StringSource &out, std::string &error)
{
    out = StringSource();
    size_t pos = 0;
    int lineNo = 0;
    bool haveHeader = false;
    // Maps the folded key to the line of its first use, which the message about a repeated key
    // needs.
    std::map<std::string, int> seen;
    while (pos < utf8.size()) {
        size_t end = utf8.find('\n', pos);
        if (end == std::string::npos) end = utf8.size();
        std::string line = utf8.substr(pos, end - pos);
        pos = end + 1;
        // Skipped lines are counted too, so the numbers in messages match the file as an editor
        // shows it.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The byte order mark has to go before the tests below, or a leading "#" or "key" on the
        // first line would not be recognised.
        if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (line.empty() || line[0] == '#') continue;
        auto fail = [&](const std::string &what) {
            error = "line " + std::to_string(lineNo) + ": " + what;
            return false;
        };
        // Splitting comes before unescaping, so an escaped tab is part of the text and does not
        // start a new column.
        std::vector<std::string> cols = splitTabs(line);
        std::vector<std::string> converted(cols.size());
        for (size_t i = 0; i < cols.size(); ++i) {
            std::string raw;
            uint32_t bad = 0;
            if (!unescape(cols[i], raw)) return fail("bad escape in column " + std::to_string(i + 1));
            if (!utf8ToCp1252(raw, converted[i], bad)) {
                char buf[64];
                snprintf(buf, sizeof buf, "character U+%04X has no Windows-1252 form", unsigned(bad));
                return fail(bad == 0xFFFD ? "text is not valid UTF-8" : buf);
            }
        }
        if (!haveHeader) {
            if (cols.size() < 2 || cols[0] != "key") return fail("the first line must be: key<TAB>language...");
            for (size_t i = 1; i < converted.size(); ++i) {
                // The name must be shorter than its fixed field so that at least one zero byte
                // follows it, and a zero inside would end it early.
                if (converted[i].empty() || converted[i].size() >= StringTable::kLanguageNameSize ||
                    converted[i].find('\0') != std::string::npos)
                    return fail("language name must be 1 to 31 characters");
                out.languages.push_back(converted[i]);
            }
            haveHeader = true;
            continue;
        }
        // A missing translation still needs its column, even if empty, because texts are matched
        // to languages by position.
        if (cols.size() != out.languages.size() + 1)
            return fail("expected " + std::to_string(out.languages.size() + 1) + " columns, found " +
                        std::to_string(cols.size()));
        if (converted[0].empty()) return fail("empty key");
        // A failed emplace leaves the old entry in place, so seen still holds the line of the
        // first use. "Quit" and "QUIT" count as the same key.
        if (!seen.emplace(folded(converted[0]), lineNo).second)
            return fail("key \"" + cols[0] + "\" repeats the key of line " + std::to_string(seen[folded(converted[0])]));
        out.keys.push_back(converted[0]);
        out.texts.emplace_back(converted.begin() + 1, converted.end());
    }
    // Reached for empty input or one with nothing but comments. A header without any keys is
    // accepted and gives a table with no entries.
    if (!haveHeader) {
        error = "no header line (key<TAB>language...)";
        return false;
    }
    return true;
}

std::vector<uint8_t> buildStringTable(const StringSource &source)
{
    const uint32_t n = uint32_t(source.keys.size());
    const uint32_t l = uint32_t(source.languages.size());
    // Positions are sorted instead of the strings themselves, so that each key stays tied to its
    // row of texts.
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    auto bytes = [](const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); };
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const std::string &x = source.keys[a], &y = source.keys[b];
        return compareStringKeys(bytes(x), x.size(), bytes(y), y.size()) < 0;
    });
    // The header takes 24 bytes and each key or text slot 8, an offset and a length. With 3 keys
    // and 2 languages the text slots start at 48 and the language names at 96; the strings follow
    // the names.
    const uint32_t textTables = 24 + 8 * n;
    const uint32_t names = textTables + 8 * n * l;
    std::vector<uint8_t> out(names + StringTable::kLanguageNameSize * l, 0);
    memcpy(out.data(), "VSTRTAB1", 8);
    putU32(out, 8, n);
    putU32(out, 12, textTables);
    putU32(out, 16, l);
    putU32(out, 20, names);
    for (uint32_t i = 0; i < l; ++i)
        memcpy(&out[names + StringTable::kLanguageNameSize * i], source.languages[i].data(), source.languages[i].size());
    // Each string is followed by a zero byte that its stored length leaves out.
    auto append = [&](size_t slot, const std::string &s) {
        // The offset is the size before the string is added. Slots are addressed by index and not
        // by pointer because each insertion may move the buffer.
        putU32(out, slot, uint32_t(out.size()));
        putU32(out, slot + 4, uint32_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    };
    for (uint32_t i = 0; i < n; ++i) {
        append(24 + 8 * i, source.keys[order[i]]);
        // Text slots are grouped by language and follow the sorted key order within each group, so
        // the position of a key also finds its text. With 3 keys, entry 2 of language 1 uses slot
        // 1 * 3 + 2 = 5, at byte 48 + 40 = 88.
        for (uint32_t lang = 0; lang < l; ++lang)
            append(textTables + 8 * (lang * n + i), source.texts[order[i]][lang]);
    }
    return out;
}

} // namespace vantrel
