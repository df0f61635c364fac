/*
 * Keeps named settings in one text file per root and moves them between disk and memory.
 * RegKey::openFile reads the whole file, logicalLines joins wrapped lines, and RegFileText::parse
 * turns them into values_; query and set then work on that vector alone. close calls write only if
 * set changed something, so changes reach the disk when the key is closed, reopened or destroyed.
 * The lossless flag travels from parse to write, where it decides whether the old file is first
 * renamed to .bak. Value names match without regard to ASCII case throughout.
 */
#include "reg_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr const char *kHeader = "REGEDIT4";
constexpr const char *kSubKey = "SOFTWARE\\Kestrix\\Vantrel";
constexpr size_t kWrapColumn = 76;

// Folds only A to Z, so the locale has no say and bytes above 0x7f must match exactly.
bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

// Decides whether valueLine may write a string as quoted text. Empty data passes; a zero byte or a
// newline sends the string to the hex form.
bool printable(const std::vector<uint8_t> &data)
{
    for (uint8_t c : data)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

// Bytes outside printable ASCII are written as \xHH, so that the file stays
// plain ASCII text whatever a script names its values.
std::string quoted(std::string_view s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c < 0x20 || c > 0x7e) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
            continue;
        }
        // Keeps data apart from escapes: the four characters \x41 are written \\x41, which
        // quotedText reads back as a backslash followed by plain x41.
        if (c == '\\' || c == '"') out += '\\';
        out += char(c);
    }
    return out + '"';
}

// Wraps after a comma once the column reaches kWrapColumn. A continuation starts at column 2 and
// each byte with its comma takes 3, so it holds 25 bytes: 2 + 25 * 3 = 77.
void appendHexList(std::string &line, const std::vector<uint8_t> &data)
{
    static const char digits[] = "0123456789abcdef";
    size_t column = line.size();
    for (size_t i = 0; i < data.size(); ++i) {
        line += digits[data[i] >> 4];
        line += digits[data[i] & 15];
        column += 2;
        // hexList refuses a list that ends in a comma, so the last byte gets none.
        if (i + 1 == data.size()) break;
        line += ',';
        ++column;
        if (column >= kWrapColumn) {
            line += "\\\n  ";
            column = 2;
        }
    }
}

// A cursor over one logical line of the file (continuations already joined).
struct LineReader {
    std::string_view s;
    // Stays within 0 to s.size(), which keeps the substr calls from throwing.
    size_t i = 0;

    bool eat(char c)
    {
        if (i < s.size() && s[i] == c) return ++i, true;
        return false;
    }
    bool eat(std::string_view word)
    {
        if (s.substr(i, word.size()) != word) return false;
        i += word.size();
        return true;
    }
    bool quotedText(std::string &out)
    {
        if (!eat('"')) return false;
        while (i < s.size()) {
            char c = s[i++];
            if (c == '"') return true;
            if (c == '\\') {
                if (i == s.size()) return false;
                c = s[i++];
                // \xHH is one byte; any other character after a backslash
                // stands for itself, as files from before this escape expect.
                if (c == 'x' && i + 2 <= s.size() && hexDigit(s[i]) >= 0 && hexDigit(s[i + 1]) >= 0) {
                    c = char(hexDigit(s[i]) << 4 | hexDigit(s[i + 1]));
                    i += 2;
                }
            }
            out += c;
        }
        return false;
    }
    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Needs at least one digit and stops after maxDigits; 8 digits just fill out. A ninth digit in
    // a dword is left over and makes atEnd fail.
    bool hexNumber(uint32_t &out, size_t maxDigits)
    {
        size_t start = i;
        out = 0;
        while (i < s.size() && i - start < maxDigits && hexDigit(s[i]) >= 0)
            out = out << 4 | uint32_t(hexDigit(s[i++]));
        return i > start;
    }
    bool hexList(std::vector<uint8_t> &out)
    {
        while (i < s.size() && s[i] == ' ') ++i;
        // An empty list is valid: it is what valueLine writes for a value without data.
        if (i == s.size()) return true;
        for (;;) {
            while (i < s.size() && s[i] == ' ') ++i;
            uint32_t byte;
            if (!hexNumber(byte, 2)) return false;
            out.push_back(uint8_t(byte));
            while (i < s.size() && s[i] == ' ') ++i;
            if (i == s.size()) return true;
            if (!eat(',')) return false;
        }
    }
    bool atEnd()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        return i == s.size();
    }
};

// A false return can leave value half filled; parse then drops it.
bool parseValueLine(std::string_view line, RegValue &value)
{
    LineReader r{line};
    if (!r.quotedText(value.name) || !r.eat('=')) return false;
    if (r.s.substr(r.i, 1) == "\"") {
        std::string text;
        if (!r.quotedText(text) || !r.atEnd()) return false;
        value.type = kRegSz;
        value.data.assign(text.begin(), text.end());
        return true;
    }
    if (r.eat("dword:")) {
        uint32_t v;
        if (!r.hexNumber(v, 8) || !r.atEnd()) return false;
        value.type = kRegDword;
        // Lowest byte first, the order valueLine puts together again: dword:12345678 becomes 78 56
        // 34 12.
        value.data = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        return true;
    }
    if (r.eat("hex(")) {
        if (!r.hexNumber(value.type, 8) || !r.eat("):")) return false;
    } else if (r.eat("hex:")) {
        value.type = kRegBinary;
    } else {
        return false;
    }
    return r.hexList(value.data) && r.atEnd();
}

std::vector<std::string> logicalLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string current;
    bool continued = false;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (continued) {
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        }
        current += line;
        continued = !current.empty() && current.back() == '\\';
        if (continued) {
            current.pop_back();
        } else {
            lines.push_back(std::move(current));
            current.clear();
        }
        pos = end + 1;
    }
    // Text is left here only when the input ends right after a continuation backslash.
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

std::string configHome()
{
    // A relative path is ignored; it would move the store with the working directory.
    if (const char *x = getenv("XDG_CONFIG_HOME"); x && *x == '/') return x;
    const char *home = getenv("HOME");
    if (!home || !*home) {
        const passwd *pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : "/tmp";
    }
    return std::string(home) + "/.config";
}

bool makeDirectories(const std::string &path)
{
    // Starts at 1 to pass the leading slash. For /a/b it makes /a, then /a/b.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no error, so one is supplied for the caller's report.
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Values that cannot be saved would otherwise be lost without a word.
bool reportUnsaved(const std::string &path, const char *step, int error)
{
    fprintf(stderr, "vantrel: settings not saved to %s: %s: %s (the old file is kept)\n", path.c_str(), step,
            strerror(error));
    return false;
}

} // namespace

// format writes this path and parse looks for it. If it changed, values in existing files would be
// skipped and lossless cleared.
std::string RegFileText::keyPath(RegRoot root)
{
    return std::string(root == RegRoot::CurrentUser ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\") +
           kSubKey;
}

namespace {

std::string headerText(RegRoot root) { return std::string(kHeader) + "\n\n[" + RegFileText::keyPath(root) + "]\n"; }

// Picks the most readable form that loses nothing. String data 41 00 is not printable and becomes
// hex(1):41,00; a dword whose data is not 4 bytes becomes hex(4): with its bytes, so type and data
// both survive.
std::string valueLine(const RegValue &v)
{
    std::string line = quoted(v.name) + "=";
    if (v.type == kRegSz && printable(v.data)) {
        line += quoted(std::string_view(reinterpret_cast<const char *>(v.data.data()), v.data.size()));
    } else if (v.type == kRegDword && v.data.size() == 4) {
        char buf[16];
        // The top byte is widened before the shift, as 0x80 or more shifted by 24 does not fit an
        // int.
        snprintf(buf, sizeof buf, "dword:%08x",
                 unsigned(v.data[0] | v.data[1] << 8 | v.data[2] << 16 | uint32_t(v.data[3]) << 24));
        line += buf;
    } else {
        if (v.type == kRegBinary) {
            line += "hex:";
        } else {
            char buf[24];
            snprintf(buf, sizeof buf, "hex(%x):", unsigned(v.type));
            line += buf;
        }
        appendHexList(line, v.data);
    }
    return line + "\n";
}

} // namespace

std::string RegFileText::format(RegRoot root, const std::vector<RegValue> &values)
{
    std::string out = headerText(root);
    for (const RegValue &v : values) out += valueLine(v);
    return out;
}

std::vector<RegValue> RegFileText::parse(std::string_view text, RegRoot root, bool &lossless)
{
    std::vector<RegValue> values;
    lossless = true;
    std::vector<std::string> lines = logicalLines(text);
    size_t i = 0;
    while (i < lines.size() && lines[i].empty()) ++i;
    // An empty file counts as lossless: there is nothing to keep.
    if (i == lines.size()) return values;
    if (lines[i] != kHeader) {
        lossless = false;
        return values;
    }
    bool inKey = false;
    std::string wanted = "[" + keyPath(root) + "]";
    for (++i; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            inKey = equalNoCase(line, wanted);
            // Another key's section is not kept in memory, so a rewrite would drop it; clearing
            // lossless gets the file backed up.
            if (!inKey) lossless = false;
            continue;
        }
        RegValue value;
        if (!inKey || !parseValueLine(line, value)) {
            lossless = false;
            continue;
        }
        auto same = [&](const RegValue &v) { return equalNoCase(v.name, value.name); };
        // Of two names differing at most in case, the later line wins, which keeps names unique in
        // values_.
        std::erase_if(values, same);
        values.push_back(std::move(value));
    }
    return values;
}

std::string regStoreDirectory() { return configHome() + "/Kestrix/Vantrel"; }

std::string regStorePath(RegRoot root)
{
    return regStoreDirectory() + (root == RegRoot::CurrentUser ? "/user.reg" : "/machine.reg");
}

bool RegKey::open(RegRoot root) { return openFile(regStorePath(root), root); }

// Closes the previous key first, which writes its pending changes. Returns true even when the file
// cannot be read: the key is then empty but usable.
bool RegKey::openFile(const std::string &path, RegRoot root)
{
    close();
    open_ = true;
    root_ = root;
    path_ = path;
    values_.clear();
    lossless_ = true;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        // A missing file is an empty key; one we may not read is kept aside
        // before anything replaces it.
        lossless_ = errno == ENOENT;
        return true;
    }
    std::string text;
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= kRegMaxFileSize) text.append(buf, n);
    bool readError = ferror(f);
    fclose(f);
    // The read loop stops soon after passing the limit, so text may be cut short here and is not
    // parsed.
    if (readError || text.size() > kRegMaxFileSize) {
        lossless_ = false;
        return true;
    }
    values_ = RegFileText::parse(text, root, lossless_);
    return true;
}

// The result points into values_, so it holds only until the next set, open or close.
const RegValue *RegKey::query(std::string_view name) const
{
    for (const RegValue &v : values_)
        if (equalNoCase(v.name, name)) return &v;
    return nullptr;
}

bool RegKey::set(std::string_view name, uint32_t type, const uint8_t *data, size_t size)
{
    if (!open_ || size > kRegMaxFileSize) return false;
    // Copied before values_ changes, so data may come from an earlier query.
    RegValue value{std::string(name), type, std::vector<uint8_t>(data, data + size)};
    // The reader refuses files over kRegMaxFileSize, so a value that would make
    // the file larger is refused here rather than written and then lost
    // together with every other value.
    size_t fileSize = headerText(root_).size() + valueLine(value).size();
    // Skips the value being replaced, and stops formatting the others once the limit is passed.
    for (const RegValue &v : values_)
        if (!equalNoCase(v.name, name) && fileSize <= kRegMaxFileSize) fileSize += valueLine(v).size();
    if (fileSize > kRegMaxFileSize) return false;
    for (RegValue &v : values_) {
        if (equalNoCase(v.name, name)) {
            // The same value again changes nothing on disk: no rewrite.
            if (v.type == value.type && v.data == value.data) return true;
            // The spelling first stored is kept. Names equal but for case format to the same
            // length, so the size measured above still holds.
            value.name = v.name;
            v = std::move(value);
            dirty_ = true;
            return true;
        }
    }
    values_.push_back(std::move(value));
    dirty_ = true;
    return true;
}

// Drops the values even when writing fails, so the result is the caller's only sign of the loss.
// True if nothing needed writing.
bool RegKey::close()
{
    bool ok = true;
    if (open_ && dirty_) ok = write();
    open_ = dirty_ = false;
    values_.clear();
    return ok;
}

bool RegKey::write()
{
    std::string dir = path_.substr(0, path_.rfind('/'));
    if (!dir.empty() && !makeDirectories(dir)) return reportUnsaved(path_, "making its folder", errno);
    // The new file sits in the same folder, so rename stays within one file system and replaces
    // the old file in one step.
    std::string tmp = path_ + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return reportUnsaved(path_, "making a new file beside it", errno);
    std::string text = RegFileText::format(root_, values_);
    const char *failed = nullptr;
    int error = 0;
    // Synced before the rename, so that after a crash the final name does not point at unwritten
    // data.
    if (!writeAll(fd, text) || fsync(fd) != 0) failed = "writing", error = errno;
    if (::close(fd) != 0 && !failed) failed = "writing", error = errno;
    std::string backup = path_ + ".bak";
    bool backedUp = false;
    if (!failed && !lossless_) {
        backedUp = rename(path_.c_str(), backup.c_str()) == 0;
        // ENOENT means there was no old file to keep.
        if (!backedUp && errno != ENOENT) failed = "keeping the old file as .bak", error = errno;
    }
    if (!failed && rename(tmp.c_str(), path_.c_str()) != 0) {
        failed = "replacing the old file", error = errno;
        // Puts the old file back under its own name, as reportUnsaved promises.
        if (backedUp) rename(backup.c_str(), path_.c_str());
    }
    if (failed) {
        unlink(tmp.c_str());
        return reportUnsaved(path_, failed, error);
    }
    // The file now holds just what format wrote, so no backup is due for it.
    lossless_ = true;
    // Syncing the folder makes the rename itself last; a failure here is not reported, as the data
    // is already in place.
    if (int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY); d >= 0) {
        fsync(d);
        ::close(d);
    }
    return true;
}

} // namespace vantrel
