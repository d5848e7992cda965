// Reading the asset sources: lines, words and numbers, shared by every parser of the tool.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A source file split into lines, trailing blanks trimmed; path names it in messages.
struct Source {
    std::string path;
    std::vector<std::string> lines;
};

// Reads dir/name. Returns 0 (after a message) when the file cannot be read.
int32_t readSource(const std::string& dir, const char* name, Source* out);

// Splits text into a source as readSource would (for tests and in-memory sources).
void sourceFromText(const std::string& path, const std::string& text, Source* out);

// Prints "karvold-assets: PATH:LINE: message" for line index; returns 0 for the caller to pass on.
int32_t complain(const Source* src, size_t index, const char* message);

// A blank line or a comment line.
int32_t isSkipped(const std::string& line);

// Moves *i past blank and comment lines; 0 when no line is left.
int32_t skipToContent(const Source* src, size_t* i);

// Splits a line into words on spaces and tabs; a word starting with '#' ends the line.
std::vector<std::string> wordsOf(const std::string& line);

// Whole decimal number in -100000..100000.
int32_t parseInt(const std::string& word, int32_t* out);
// Any finite number strtod reads, the whole word.
int32_t parseNumber(const std::string& word, double* out);
// Exactly six hex digits, RRGGBB.
int32_t parseHex(const std::string& word, uint32_t* out);

// The tool's own deterministic generator (stars, noise); seeded by whoever uses it.
void seedToolRandom(uint32_t seed);
uint32_t toolRandom();
