/*
 * Reads the whole JPEG file into memory and decodes it through libjpeg's memory source, recording
 * the file's own color space, component count and progressive flag from the header before asking
 * for RGB output, then fills one row-major buffer of three bytes per pixel.
 */
#include "JpegDecode.h"

#include <cstdio>

#include "TestFiles.h"

TDecodedJpeg DecodeJpeg(const std::string& file) {
    const std::string bytes = ReadWholeFile(file);
    TDecodedJpeg d;
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    d.Space = info.jpeg_color_space;
    d.Components = info.num_components;
    d.Progressive = info.progressive_mode;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    d.Width = static_cast<int>(info.output_width);
    d.Height = static_cast<int>(info.output_height);
    d.Rgb.resize(static_cast<size_t>(d.Width) * d.Height * 3);
    while (info.output_scanline < info.output_height) {
        // Each scanline is written straight into its slot of the buffer; with width 4, scanline 2
        // starts at byte 2 * 4 * 3 = 24.
        JSAMPROW row = &d.Rgb[static_cast<size_t>(info.output_scanline) * d.Width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return d;
}
