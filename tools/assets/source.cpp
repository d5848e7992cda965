// Reading the asset sources: lines, words and numbers, shared by every parser of the tool.
#include "tools/assets/source.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Cuts asset text into lines, lines into words, and words into numbers. readSource and
// sourceFromText both fill a Source through splitLines; a caller then walks its lines with
// isSkipped or skipToContent and hands the words from wordsOf to the parse functions. Failure is a
// 0 return, and complain returns 0 itself so a caller can report and fail in one statement. The
// random generator has one state for the whole program, so a repeatable sequence has to start with
// seedToolRandom.
static uint32_t toolRandomState = 1;

static void splitLines(const std::string& text, Source* out) {
    out->lines.clear();
    std::string line;
    // Dropping '\r' makes CRLF and LF files split alike.
    for (char c : text) {
        if (c == '\n') {
            out->lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    // Text after the last newline still counts as a line, while "a\n" gives one line and no empty
    // second one.
    if (!line.empty()) out->lines.push_back(line);
    for (std::string& l : out->lines) {
        while (!l.empty() && (l.back() == ' ' || l.back() == '\t')) l.pop_back();
    }
}

int32_t readSource(const std::string& dir, const char* name, Source* out) {
    out->path = dir + "/" + name;
    out->lines.clear();
    FILE* f = std::fopen(out->path.c_str(), "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "karvold-assets: cannot read %s\n", out->path.c_str());
        return 0;
    }
    std::string text;
    // An int, so that the byte 0xFF stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) text.push_back(static_cast<char>(c));
    // fgetc returns EOF on a read error too; ferror tells the two apart and must be asked before
    // fclose.
    int32_t failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        std::fprintf(stderr, "karvold-assets: cannot read %s\n", out->path.c_str());
        return 0;
    }
    splitLines(text, out);
    return 1;
}

void sourceFromText(const std::string& path, const std::string& text, Source* out) {
    out->path = path;
    splitLines(text, out);
}

int32_t complain(const Source* src, size_t index, const char* message) {
    std::fprintf(stderr, "karvold-assets: %s:%zu: %s\n", src->path.c_str(), index + 1, message);
    return 0;
}

int32_t isSkipped(const std::string& line) { return line.empty() || line[0] == '#'; }

int32_t skipToContent(const Source* src, size_t* i) {
    while (*i < src->lines.size() && isSkipped(src->lines[*i])) ++*i;
    return *i < src->lines.size();
}

std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char ch : line) {
        if (ch == ' ' || ch == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word.push_back(ch);
        }
    }
    if (!word.empty()) words.push_back(word);
    // Only a leading '#' cuts: "A # x" leaves "A", but "F#4" stays whole.
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i][0] == '#') {
            words.resize(i);
            break;
        }
    }
    return words;
}

int32_t parseInt(const std::string& word, int32_t* out) {
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    // An empty word needs its own test because *end is '\0' there as well. strtol clamps on
    // overflow, which the range check then refuses.
    if (word.empty() || *end != '\0' || v < -100000 || v > 100000) return 0;
    *out = static_cast<int32_t>(v);
    return 1;
}

int32_t parseNumber(const std::string& word, double* out) {
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    // strtod also reads "inf" and "nan".
    if (word.empty() || *end != '\0' || !std::isfinite(v)) return 0;
    *out = v;
    return 1;
}

int32_t parseHex(const std::string& word, uint32_t* out) {
    if (word.size() != 6) return 0;
    uint32_t v = 0;
    for (char ch : word) {
        uint32_t d;
        if (ch >= '0' && ch <= '9')
            d = static_cast<uint32_t>(ch - '0');
        else if (ch >= 'a' && ch <= 'f')
            d = static_cast<uint32_t>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F')
            d = static_cast<uint32_t>(ch - 'A' + 10);
        else
            return 0;
        // Six digits fill 24 bits, so this cannot overflow.
        v = v * 16 + d;
    }
    *out = v;
    return 1;
}

void seedToolRandom(uint32_t seed) { toolRandomState = seed; }

uint32_t toolRandom() {
    toolRandomState = toolRandomState * 1664525u + 1013904223u;
    // The lowest bits of such a generator repeat quickly (bit 0 just alternates), so they are
    // dropped, leaving 24 bits.
    return toolRandomState >> 8;
}
