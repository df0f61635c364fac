// The 2.3 tokenizer over source text in which every byte is one character
// (latin-1). It only has to be right on good input: anything the Python
// tokenizer would reject makes it fail, and the Python modules report it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace py23c {

enum class Tk : uint8_t { Name, Number, String, Op, Newline, Indent, Dedent, End };

// What a token spells when that matters to the parser: an operator, a keyword
// or the name 'as'; Code::Plain for every other name, number and string.
enum Code : uint8_t {
    Plain,
    // operators, longest first as the Python tokenizer tries them
    PowEq, RShiftEq, LShiftEq, FloorDivEq, NotEq, LtGt, ModEq, AndEq, Pow, MulEq, AddEq,
    SubEq, FloorDiv, DivEq, LShift, LessEq, EqEq, GreaterEq, RShift, XorEq, OrEq,
    LPar, RPar, LSqb, RSqb, LBrace, RBrace, Colon, Comma, Semi, Plus, Minus, Star, Slash,
    VBar, Amper, Less, Greater, Equal, Dot, Percent, Backquote, Tilde, Circumflex,
    // keywords
    KwAnd, KwAssert, KwBreak, KwClass, KwContinue, KwDef, KwDel, KwElif, KwElse, KwExcept,
    KwExec, KwFinally, KwFor, KwFrom, KwGlobal, KwIf, KwImport, KwIn, KwIs, KwLambda, KwNot,
    KwOr, KwPass, KwPrint, KwRaise, KwReturn, KwTry, KwWhile, KwYield,
    NameAs,
    CodeCount
};

constexpr bool isKeyword(uint8_t c) { return c >= KwAnd && c <= KwYield; }

// The source spelling of an operator, keyword or 'as'.
const char *spelling(uint8_t code);

struct Token {
    uint32_t start, end;  // byte offsets of the token's text
    uint32_t line, col;   // 1-based line (a string's last line), 0-based column
    Tk type;
    uint8_t code;
};

// Tokens as the Python tokenizer gives them, ending with ENDMARKER. `text` is
// the prepared source (newlines normalised, ending in '\n'). False where the
// Python tokenizer raises an error.
bool tokenize(std::string_view text, std::vector<Token> &out);

} // namespace py23c
