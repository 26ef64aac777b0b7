/*
 * Compresses an RGB picture into JPEG bytes in memory with the JPEG library, and writes them to a
 * file. CompressJpeg checks the size, then runs Compress with an error manager whose error_exit
 * jumps back into Compress instead of ending the process. It copies the library's buffer into a
 * vector and frees it before throwing on failure. WriteJpegFile compresses first, so a failure
 * leaves no file begun.
 */
#include "JpegFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "SafeOutput.h"
#include "StmxErrors.h"

namespace {

// The library's default error handler ends the process; this one returns to
// the caller with the message.
struct TJpegErrorManager {
    jpeg_error_mgr Manager;
    std::jmp_buf Return;
    char Message[JMSG_LENGTH_MAX];
};

void ReturnOnError(j_common_ptr info) {
    // The cast holds because info->err points at Manager, the struct's first member (set by
    // jpeg_std_error(&err.Manager)).
    auto* err = reinterpret_cast<TJpegErrorManager*>(info->err);
    (*info->err->format_message)(info, err->Message);
    std::longjmp(err->Return, 1);
}

// Keeps the library's warnings from being printed.
void NoOutputMessage(j_common_ptr) {}

// The compression itself, free of C++ objects with destructors, since an
// error returns here through longjmp. Returns false with the message set.
bool Compress(const uint8_t* rgb, int width, int height, int quality, unsigned char** buffer,
              unsigned long* size, TJpegErrorManager& err) {
    jpeg_compress_struct info;
    info.err = jpeg_std_error(&err.Manager);
    err.Manager.error_exit = ReturnOnError;
    err.Manager.output_message = NoOutputMessage;
    err.Message[0] = '\0';
    // A nonzero return means ReturnOnError jumped back here; destroying info frees the library's
    // working memory, while the output buffer is left to the caller.
    if (setjmp(err.Return)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are 3 * width bytes apart: row 2 of a 10-pixel-wide picture starts at byte 60.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(info.next_scanline) * 3u * width);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::vector<uint8_t> CompressJpeg(const uint8_t* Rgb, int Width, int Height, int Quality) {
    if (Width < 1 || Height < 1) throw StmxError("Can't make a JPEG picture of " + std::to_string(Width) + " x " +
                                                 std::to_string(Height) + " pixels");
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    TJpegErrorManager err;
    const bool ok = Compress(Rgb, Width, Height, Quality, &buffer, &size, err);
    std::vector<uint8_t> bytes;
    if (ok && buffer) bytes.assign(buffer, buffer + size);
    // Freed on success and failure alike; std::free of null does nothing.
    std::free(buffer);
    if (!ok) throw StmxError(std::string("JPEG compression failed: ") + err.Message);
    return bytes;
}

void WriteJpegFile(const std::string& FileName, const uint8_t* Rgb, int Width, int Height, int Quality) {
    const std::vector<uint8_t> bytes = CompressJpeg(Rgb, Width, Height, Quality);
    TSafeOutputFile out(FileName);
    out.Write(bytes.data(), bytes.size());
    out.Commit();
}
