/*
 * Splits Python 2 source into a flat list of tokens, each holding byte offsets, a line, a column,
 * a kind and a code for keywords and operators. tokenize clears the caller's vector and runs a
 * Scanner, whose main loop settles indentation at the start of a logical line and then takes one
 * token per step. These steps share the position, line start, bracket depth and indentation stack.
 * A false result means the text was rejected, and the vector then keeps the tokens emitted before
 * that point.
 */
#include "tokenizer.h"

#include <cstring>
#include <string_view>

using namespace std::literals;

namespace py23c {

namespace {

// Indexed by token code, so the order must follow the code enum. The lookups below also rely on
// the grouping: multi-character operators, single characters, alphabetical keywords, then "as"
// outside the keyword range.
constexpr std::string_view spellings[CodeCount] = {
    ""sv,
    "**="sv, ">>="sv, "<<="sv, "//="sv, "!="sv, "<>"sv, "%="sv, "&="sv, "**"sv, "*="sv, "+="sv,
    "-="sv, "//"sv, "/="sv, "<<"sv, "<="sv, "=="sv, ">="sv, ">>"sv, "^="sv, "|="sv,
    "("sv, ")"sv, "["sv, "]"sv, "{"sv, "}"sv, ":"sv, ","sv, ";"sv, "+"sv, "-"sv, "*"sv, "/"sv,
    "|"sv, "&"sv, "<"sv, ">"sv, "="sv, "."sv, "%"sv, "`"sv, "~"sv, "^"sv,
    "and"sv, "assert"sv, "break"sv, "class"sv, "continue"sv, "def"sv, "del"sv, "elif"sv, "else"sv, "except"sv,
    "exec"sv, "finally"sv, "for"sv, "from"sv, "global"sv, "if"sv, "import"sv, "in"sv, "is"sv, "lambda"sv, "not"sv,
    "or"sv, "pass"sv, "print"sv, "raise"sv, "return"sv, "try"sv, "while"sv, "yield"sv,
    "as"sv,
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c); }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }
bool isQuote(char c) { return c == '\'' || c == '"'; }
// strchr also finds the terminating NUL, so '\0' is excluded first; otherwise the end of the text
// would belong to every set.
bool oneOf(char c, const char *set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Keywords are listed in alphabetical order, so the scan stops at the first
// one past the word's initial.
uint8_t wordCode(std::string_view w)
{
    // The shortest keywords have two letters and the longest, "continue", has eight. Capitals and
    // the underscore sort below 'a', so words starting with them leave here too.
    if (w.size() < 2 || w.size() > 8 || w[0] < 'a')
        return Plain;
    if (w == spellings[NameAs])
        return NameAs;
    for (int c = KwAnd; c <= KwYield && spellings[c][0] <= w[0]; ++c) {
        if (spellings[c] == w)
            return static_cast<uint8_t>(c);
    }
    return Plain;
}

uint8_t opCode(std::string_view op)
{
    if (op.size() == 1) {
        for (int c = LPar; c <= Circumflex; ++c) {
            if (spellings[c][0] == op[0])
                return static_cast<uint8_t>(c);
        }
        return Plain;
    }
    for (int c = PowEq; c < LPar; ++c) {
        if (spellings[c] == op)
            return static_cast<uint8_t>(c);
    }
    return Plain;
}

// Length of the operator at s (s is NUL-terminated past the text), 0 if none.
size_t operatorLength(const char *s)
{
    // The longest match has to win: "<<=" gives 3 and "<<1" gives 2, before "<" alone is
    // considered. Reading s[2] stays within the terminator because s[1] is already known to be
    // nonzero.
    char c = s[0], c1 = s[1];
    if ((c == '*' || c == '/' || c == '<' || c == '>') && c1 == c)
        return s[2] == '=' ? 3 : 2;
    if (c == '<' && c1 == '>')
        return 2;
    // '!' is in this set but not in the one below, so it is an operator only as "!=".
    if (oneOf(c, "-+*/%&|^=<>!") && c1 == '=')
        return 2;
    return oneOf(c, "-+*/%&|^=<>()[]{}:,;.`~") ? 1 : 0;
}

// Characters Python's \s matches in a latin-1 str.
bool isRegexSpace(unsigned char c)
{
    return (c >= '\t' && c <= '\r') || c == ' ' || (c >= 0x1c && c <= 0x1f) || c == 0x85 ||
           c == 0xa0;
}

// Keeps a pointer to the text and a reference to the vector, so both must outlive it. A NUL must
// follow the text, because lookahead can read one byte past its end. State is not reset, so each
// object serves a single run.
class Scanner {
public:
    Scanner(std::string_view text, std::vector<Token> &out) : s_(text.data()), n_(text.size()), out_(out) {}
    bool run();

private:
    bool lineStart();
    bool token();
    bool string(size_t start, size_t qpos);
    bool number(size_t start);
    void comment(size_t start, size_t end);
    int indentWidth(size_t from, size_t to) const;
    void emit(Tk type, size_t start, size_t end, uint32_t line, size_t col, uint8_t code = Plain)
    {
        out_.push_back(Token{static_cast<uint32_t>(start), static_cast<uint32_t>(end), line,
                             static_cast<uint32_t>(col), type, code});
    }
    size_t endOfLine(size_t p) const
    {
        const void *nl = std::memchr(s_ + p, '\n', n_ - p);
        return nl ? static_cast<const char *>(nl) - s_ : n_;
    }

    const char *s_;
    size_t n_;
    std::vector<Token> &out_;
    size_t pos_ = 0;
    uint32_t line_ = 1;
    // Offset where the current physical line begins. Columns are byte distances from it, so a tab
    // counts as one there.
    size_t lineStart_ = 0;
    // Widths of the open blocks, strictly increasing above a base of 0 that is never popped.
    std::vector<int> indents_{0};
    int parens_ = 0;
    bool atBol_ = true;
    bool done_ = false;
    int tabsize_ = 8;
};

bool Scanner::run()
{
    // The final newline stops the loops over blanks, names and digits, which do not check n_
    // themselves. The size limit lets every offset fit the 32-bit token fields.
    if (n_ == 0 || s_[n_ - 1] != '\n' || n_ >= 0xffffffffu)
        return false;
    while (pos_ < n_) {
        if (atBol_ && parens_ == 0) {
            if (!lineStart())
                return false;
            if (done_)
                break;
            // A blank or comment line leaves atBol_ set, so the next line gets its own indentation
            // check.
            if (atBol_)
                continue;
        }
        if (!token())
            return false;
    }
    if (parens_ != 0)
        return false;
    if (!out_.empty() && out_.back().type != Tk::Newline && out_.back().type != Tk::Dedent)
        emit(Tk::Newline, n_, n_, line_, 0);
    // Closes blocks still open at the end, skipping the base entry. "if a:\n b\n" ends with
    // Newline, Dedent, End.
    for (size_t k = 1; k < indents_.size(); ++k)
        emit(Tk::Dedent, n_, n_, line_, 0);
    emit(Tk::End, n_, n_, line_, 0);
    return true;
}

// Indentation, blank and comment lines; INDENT and DEDENT tokens.
bool Scanner::lineStart()
{
    size_t p = pos_;
    while (p < n_ && isBlank(s_[p]))
        ++p;
    if (p >= n_) {
        done_ = true;
        return true;
    }
    // Such lines yield no tokens and leave the indentation stack alone, whatever their own
    // indentation.
    if (s_[p] == '#' || s_[p] == '\n') {
        size_t end = endOfLine(p);
        if (s_[p] == '#')
            comment(p, end);
        pos_ = end + 1;
        ++line_;
        lineStart_ = pos_;
        return true;
    }
    int col = indentWidth(pos_, p);
    pos_ = p;
    atBol_ = false;
    size_t tcol = p - lineStart_;
    if (col > indents_.back()) {
        indents_.push_back(col);
        emit(Tk::Indent, p, p, line_, tcol);
        return true;
    }
    // With 0, 4, 8 on the stack, width 4 emits one Dedent and matches. Width 2 pops both 8 and 4,
    // then fails the final comparison with 0.
    while (col < indents_.back()) {
        indents_.pop_back();
        emit(Tk::Dedent, p, p, line_, tcol);
    }
    return col == indents_.back();
}

int Scanner::indentWidth(size_t from, size_t to) const
{
    int col = 0;
    for (size_t p = from; p < to; ++p) {
        if (s_[p] == ' ')
            ++col;
        else if (s_[p] == '\t')
            col = (col / tabsize_ + 1) * tabsize_;
        else
            col = 0;
    }
    return col;
}

// An editor's tab width in a comment changes how later indentation is measured.
void Scanner::comment(size_t start, size_t end)
{
    static const char *const markers[] = {"tab-width:", ":tabstop=", ":ts=", "set tabsize="};
    std::string_view c(s_ + start, end - start);
    if (c.find(':') == std::string_view::npos && c.find('=') == std::string_view::npos)
        return; // every marker has one of them
    for (size_t i = 0; i < c.size(); ++i) {
        for (const char *m : markers) {
            size_t len = std::strlen(m);
            if (c.compare(i, len, m) != 0)
                continue;
            size_t p = i + len;
            while (p < c.size() && isRegexSpace(static_cast<unsigned char>(c[p])))
                ++p;
            if (p >= c.size() || !isDigit(c[p]))
                continue;
            long v = 0;
            // Digits stop accumulating once v passes 1000, so a long run cannot overflow and still
            // falls outside the accepted range.
            for (; p < c.size() && isDigit(c[p]); ++p)
                v = v > 1000 ? v : v * 10 + (c[p] - '0');
            if (v >= 1 && v <= 40)
                tabsize_ = static_cast<int>(v);
            // The first marker followed by a digit decides, even when its value is out of range
            // and tabsize_ stays as it was.
            return;
        }
    }
}

bool Scanner::token()
{
    size_t p = pos_;
    while (isBlank(s_[p]))
        ++p;
    char c = s_[p];
    size_t col = p - lineStart_;
    if (isNameStart(c)) {
        size_t q = p + 1;
        // Setting bit 0x20 lowercases an ASCII letter, so the prefix tests cover both cases.
        char l0 = static_cast<char>(c | 0x20);
        // u'', ur'', r'' strings; b'', br'', rb'' and f'' are later syntax.
        if (l0 == 'u' || l0 == 'r') {
            size_t k = p + 1;
            if (l0 == 'u' && (s_[k] | 0x20) == 'r')
                ++k;
            if (isQuote(s_[k]))
                return string(p, k);
        }
        if ((l0 == 'b' || l0 == 'f') && (isQuote(s_[p + 1]) || (l0 == 'b' && (s_[p + 1] | 0x20) == 'r' && isQuote(s_[p + 2]))))
            return false;
        if (l0 == 'r' && (s_[p + 1] | 0x20) == 'b' && isQuote(s_[p + 2]))
            return false;
        while (isNameChar(s_[q]))
            ++q;
        emit(Tk::Name, p, q, line_, col, wordCode(std::string_view(s_ + p, q - p)));
        pos_ = q;
        return true;
    }
    // Must precede the operator test, which would take the dot of ".5" as an operator.
    if (isDigit(c) || (c == '.' && isDigit(s_[p + 1])))
        return number(p);
    if (size_t len = operatorLength(s_ + p)) {
        // One depth count serves the three bracket kinds; while it is above zero, newlines emit
        // nothing and indentation is not measured.
        if (c == '(' || c == '[' || c == '{')
            ++parens_;
        else if (c == ')' || c == ']' || c == '}') {
            if (parens_ == 0)
                return false;
            --parens_;
        }
        emit(Tk::Op, p, p + len, line_, col, opCode(std::string_view(s_ + p, len)));
        pos_ = p + len;
        return true;
    }
    switch (c) {
    case '\n':
        if (parens_ == 0) {
            emit(Tk::Newline, p, p + 1, line_, col);
            atBol_ = true;
        }
        pos_ = p + 1;
        ++line_;
        lineStart_ = pos_;
        return true;
    case '#': {
        size_t end = endOfLine(p);
        comment(p, end);
        // Stops on the newline rather than past it, so the next step can end the logical line.
        pos_ = end;
        return true;
    }
    case '\'':
    case '"':
        return string(p, p);
    case '\\':
        // A continuation that ends the text may be a backslash the source
        // ended with (the newline added after it): the Python tokenizer knows.
        if (s_[p + 1] != '\n' || p + 2 == n_)
            return false;
        // atBol_ stays false, so the continued line's leading blanks are skipped instead of being
        // measured as indentation.
        pos_ = p + 2;
        ++line_;
        lineStart_ = pos_;
        return true;
    // Outside strings and comments this rejects '@', '$', '?', a lone '!', carriage returns and
    // non-ASCII bytes.
    default:
        return false;
    }
}

bool Scanner::string(size_t start, size_t qpos)
{
    char q = s_[qpos];
    bool triple = qpos + 2 < n_ && s_[qpos + 1] == q && s_[qpos + 2] == q;
    size_t p = qpos + (triple ? 3 : 1);
    // Line and line start advance in local copies, because the token must report where the string
    // began. The members are updated only after emit.
    uint32_t line = line_;
    size_t lineStart = lineStart_;
    for (;;) {
        if (p >= n_)
            return false;
        char c = s_[p];
        // Skipping two bytes keeps an escaped quote from closing the string, in raw strings too.
        // An escaped newline is allowed even in a single-quoted string but must still be counted.
        if (c == '\\') {
            if (p + 1 >= n_)
                return false;
            if (s_[p + 1] == '\n') {
                ++line;
                lineStart = p + 2;
            }
            p += 2;
            continue;
        }
        if (c == '\n') {
            if (!triple)
                return false;
            ++line;
            lineStart = p + 1;
        } else if (c == q) {
            if (!triple) {
                ++p;
                break;
            }
            if (p + 2 < n_ && s_[p + 1] == q && s_[p + 2] == q) {
                p += 3;
                break;
            }
        }
        ++p;
    }
    emit(Tk::String, start, p, line, start - lineStart_);
    line_ = line;
    lineStart_ = lineStart;
    pos_ = p;
    return true;
}

bool Scanner::number(size_t start)
{
    const char *s = s_;
    size_t p = start;
    auto digits = [s](size_t k) {
        while (isDigit(s[k]))
            ++k;
        return k;
    };
    // A leading zero makes an integer octal, so "089" and "08L" fail. "089.5" and "09j" take the
    // float path, which skips this check.
    auto badOctal = [s, start](size_t end) {
        if (s[start] != '0')
            return false;
        for (size_t k = start; k < end; ++k) {
            if (s[k] == '8' || s[k] == '9')
                return true;
        }
        return false;
    };
    // Hex comes first because 'e' is a digit there: "0x1e+1" is a number, an operator and a
    // number, not an exponent.
    if (s[p] == '0' && (s[p + 1] | 0x20) == 'x') {
        size_t q = p + 2;
        while (isHex(s[q]))
            ++q;
        bool suffix = (s[q] | 0x20) == 'l';
        if (q == p + 2 && suffix)
            return false;
        p = suffix ? q + 1 : q;
    } else {
        bool isFloat = s[p] == '.';
        if (!isFloat) {
            p = digits(p);
            if ((s[p] | 0x20) == 'l') {
                if (badOctal(p))
                    return false;
                ++p;
            } else if (!oneOf(s[p], ".eEjJ")) {
                if (badOctal(p))
                    return false;
            } else {
                isFloat = true;
            }
        }
        // Also covers imaginary integers such as "3j". In "1.5e-3j" the fraction, exponent and
        // suffix are consumed in turn, while "1e+" fails for want of a digit.
        if (isFloat) {
            if (s[p] == '.')
                p = digits(p + 1);
            if ((s[p] | 0x20) == 'e') {
                size_t q = p + 1;
                if (s[q] == '+' || s[q] == '-')
                    ++q;
                if (!isDigit(s[q]))
                    return false;
                p = digits(q);
            }
            if ((s[p] | 0x20) == 'j')
                ++p;
        }
    }
    emit(Tk::Number, start, p, line_, start - lineStart_);
    pos_ = p;
    return true;
}

} // namespace

const char *spelling(uint8_t code)
{
    // The result points into a string literal, so it is NUL-terminated, lives as long as the
    // program and must not be freed.
    return code < CodeCount ? spellings[code].data() : "";
}

bool tokenize(std::string_view text, std::vector<Token> &out)
{
    out.clear();
    // Guesses one token per three bytes to limit regrowth; 300 bytes reserve room for 108.
    out.reserve(text.size() / 3 + 8);
    return Scanner(text, out).run();
}

} // namespace py23c
