// String literal tokens: which ones are unicode literals (decoded by the
// Python side, which knows the codecs), and the bytes of the others.
#pragma once

#include <string>
#include <string_view>

namespace py23c {

// True for a u'' or ur'' token.
bool isUnicodeLiteral(std::string_view tok);

// The bytes of a str literal token as 2.3 reads them; false on a bad \x escape.
bool decodeStrLiteral(std::string_view tok, std::string &out);

} // namespace py23c
