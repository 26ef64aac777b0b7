#pragma once
// JPEG files from 24-bit RGB pictures, written with the JPEG library's
// default compression parameters, the quality given with baseline-compatible
// tables, sequential coding and scan lines top to bottom.
#include <cstdint>
#include <string>
#include <vector>

// Compresses Height rows of Width RGB triplets (top row first) into memory.
// Throws StmxError with the library's message when it fails.
std::vector<uint8_t> CompressJpeg(const uint8_t* Rgb, int Width, int Height, int Quality);

// Writes the compressed picture to FileName (replacing an existing file only
// when the new one is complete); throws StmxError("Can't write " + FileName)
// when it cannot be written.
void WriteJpegFile(const std::string& FileName, const uint8_t* Rgb, int Width, int Height, int Quality);
