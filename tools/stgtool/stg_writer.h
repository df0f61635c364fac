// Writers for the engine's archive ("stg2") and string table formats. The
// engine only reads them; content builds and tests write them through here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

struct StgNode {
    std::string name;
    bool isDirectory = false;
    std::vector<uint8_t> data;
    std::vector<StgNode> children;
};

// Lays out the tree rooted at root (a directory) as an archive. Names are
// stored as given; a name the format cannot hold is an error.
bool buildStg(const StgNode &root, std::vector<uint8_t> &out, std::string &error);

// Reads a folder from disk into a tree (files and folders, sorted by name).
bool readFolder(const std::string &path, StgNode &root, std::string &error);

struct StringSource {
    std::vector<std::string> languages;          // names, already converted
    std::vector<std::string> keys;               // converted
    std::vector<std::vector<std::string>> texts; // texts[key][language], converted
};

// Parses the tab-separated UTF-8 source of a string table (see docs/strings.md)
// and converts every text to Windows-1252.
bool parseStringSource(const std::string &utf8, StringSource &out, std::string &error);
std::vector<uint8_t> buildStringTable(const StringSource &source);

// UTF-8 to Windows-1252; false (with the offending code point) when a
// character has no single-byte form.
bool utf8ToCp1252(const std::string &in, std::string &out, uint32_t &bad);

} // namespace vantrel
