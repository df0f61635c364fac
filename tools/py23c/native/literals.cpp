/*
 * Finds a string token's prefix by scanning up to the first quote character, then turns the body
 * into bytes. decodeStrLiteral copies raw or backslash-free bodies whole, and otherwise alternates
 * between copying a plain run and handing one escape to unescapeOne, which advances the shared
 * position k. Both entry points need a token that contains a quote, since the prefix scan has no
 * other end.
 */
#include "literals.h"

namespace py23c {

bool isUnicodeLiteral(std::string_view tok)
{
    for (size_t k = 0; tok[k] != '\'' && tok[k] != '"'; ++k) {
        if ((tok[k] | 0x20) == 'u')
            return true;
    }
    return false;
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    char l = static_cast<char>(c | 0x20);
    return l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// One escape after a backslash at s[k - 2], with s[k - 1] the escaped
// character; k moves past what it consumes.
bool unescapeOne(std::string_view s, size_t &k, std::string &out)
{
    char e = s[k - 1];
    switch (e) {
    // A backslash before a newline joins the lines, so neither character is kept.
    case '\n': return true;
    case '\\': case '\'': case '"': out.push_back(e); return true;
    case 'a': out.push_back('\x07'); return true;
    case 'b': out.push_back('\x08'); return true;
    case 'f': out.push_back('\x0c'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'v': out.push_back('\x0b'); return true;
    case 'x': {
        int h1 = k < s.size() ? hexValue(s[k]) : -1;
        int h2 = k + 1 < s.size() ? hexValue(s[k + 1]) : -1;
        if (h1 < 0 || h2 < 0)
            return false;
        out.push_back(static_cast<char>(h1 * 16 + h2));
        k += 2;
        return true;
    }
    default:
        break;
    }
    // Up to three octal digits count, cut to one byte: \101 gives 65, and \777 gives 511 & 0xff =
    // 255.
    if (isOctal(e)) {
        int v = e - '0';
        for (int j = 0; j < 2 && k < s.size() && isOctal(s[k]); ++j, ++k)
            v = v * 8 + (s[k] - '0');
        out.push_back(static_cast<char>(v & 0xff));
    } else {
        // An unknown escape keeps its backslash, so \q stays two characters.
        out.push_back('\\');
        out.push_back(e);
    }
    return true;
}

} // namespace

bool decodeStrLiteral(std::string_view tok, std::string &out)
{
    size_t i = 0;
    bool raw = false;
    for (; tok[i] != '\'' && tok[i] != '"'; ++i)
        raw = raw || (tok[i] | 0x20) == 'r';
    char q = tok[i];
    // The length test comes first because an empty '' has no third character to read, while an
    // empty triple-quoted string has exactly six.
    size_t quote = tok.size() - i >= 6 && tok[i + 1] == q && tok[i + 2] == q ? 3 : 1;
    std::string_view s = tok.substr(i + quote, tok.size() - i - 2 * quote);
    out.clear();
    if (raw || s.find('\\') == std::string_view::npos) {
        out.assign(s);
        return true;
    }
    size_t n = s.size();
    for (size_t k = 0; k < n;) {
        size_t b = s.find('\\', k);
        if (b == std::string_view::npos || b + 1 >= n) {
            out.append(s.substr(k));
            break;
        }
        out.append(s.substr(k, b - k));
        // Stepping over the escaped character keeps the second half of a double backslash from
        // starting another escape.
        k = b + 2;
        if (!unescapeOne(s, k, out))
            return false;
    }
    return true;
}

} // namespace py23c
