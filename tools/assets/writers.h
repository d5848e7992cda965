// The files the tool writes: BMP, WAV, PNG and generated C++ includes, each whole or not at all.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes bytes to path through path.tmp renamed into place, so a failed write leaves no half
// file. Returns 0 (after a message) on failure.
int32_t writeWhole(const std::string& path, const std::vector<uint8_t>& bytes);

// 24-bit uncompressed BMP of 0x00RRGGBB pixels, rows bottom-up, each padded to four bytes.
int32_t writeBmp(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height);

// 16-bit mono PCM WAV at sampleRate.
int32_t writeWav(const std::string& path, const std::vector<int16_t>& pcm, int32_t sampleRate);

// RGB PNG of 0x00RRGGBB pixels, through draw/'s writer; with alpha, RGBA of 0xAARRGGBB.
int32_t writePicturePng(const std::string& path, uint32_t* pixels, int32_t width, int32_t height,
                        int32_t withAlpha);

// Creates the folder (its parent must exist); 1 when it exists afterwards.
int32_t makeFolder(const std::string& path);

// The window icon's include: ICON_PIXELS, size x size values 0xAARRGGBB (alpha 0 where not opaque).
// The status line's font include, from the font (see title.h): STATUS_FONT for ASCII 32..126.
int32_t writeStatusFontInclude(const std::string& path);

int32_t writeIconInclude(const std::string& path, const uint32_t* pixels, const int32_t* opaque,
                         int32_t size);
