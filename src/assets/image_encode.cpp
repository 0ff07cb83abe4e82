// The image writers: TGA by hand, JPEG through libjpeg into memory, PNG through libpng's
// simplified writer. libjpeg reports errors through a callback that must not return; ours
// jumps back to the encoder, whose frame holds nothing with a destructor.
#include "assets/image.h"

#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which needs FILE
#include <cstring>
#include <utility>

#include <jpeglib.h>
#include <png.h>

namespace {

constexpr int kTgaHeaderSize = 18;
constexpr std::uint8_t kTgaTrueColour = 2;  // uncompressed
constexpr std::uint8_t kTgaBitsPerPixel = 24;
constexpr std::size_t kJpegChunk = 1 << 16;  // the output grows by this much at a time

struct JpegError {
    jpeg_error_mgr mgr;  // first, so that the library's pointer is also ours
    std::jmp_buf jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegQuiet(j_common_ptr, int) {}

// The destination: the caller's vector, grown as the library fills it.
struct JpegSink {
    jpeg_destination_mgr mgr;  // first, for the same reason
    std::vector<std::uint8_t>* out;
    std::size_t start;  // where this image begins in *out
};

void JpegInitDestination(j_compress_ptr info) {
    auto* sink = reinterpret_cast<JpegSink*>(info->dest);
    sink->out->resize(sink->start + kJpegChunk);
    sink->mgr.next_output_byte = sink->out->data() + sink->start;
    sink->mgr.free_in_buffer = kJpegChunk;
}

boolean JpegEmptyBuffer(j_compress_ptr info) {
    auto* sink = reinterpret_cast<JpegSink*>(info->dest);
    const std::size_t used = sink->out->size();
    sink->out->resize(used + kJpegChunk);
    sink->mgr.next_output_byte = sink->out->data() + used;
    sink->mgr.free_in_buffer = kJpegChunk;
    return TRUE;
}

void JpegTermDestination(j_compress_ptr info) {
    auto* sink = reinterpret_cast<JpegSink*>(info->dest);
    sink->out->resize(sink->out->size() - sink->mgr.free_in_buffer);
}

struct JpegJob {
    const std::uint8_t* pixels;
    int width, height;
    std::size_t row_bytes;
    bool bgr;
    int quality;
};

bool CompressJpeg(jpeg_compress_struct* info, JpegError* error, JpegSink* sink, const JpegJob* job) {
    if (setjmp(error->jump)) return false;
    jpeg_create_compress(info);
    info->dest = &sink->mgr;
    info->image_width = static_cast<JDIMENSION>(job->width);
    info->image_height = static_cast<JDIMENSION>(job->height);
    info->input_components = 3;
    info->in_color_space = job->bgr ? JCS_EXT_BGR : JCS_RGB;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, job->quality, TRUE);
    jpeg_start_compress(info, TRUE);
    while (info->next_scanline < info->image_height) {
        // JPEG rows run top-down; the last row given is the top one.
        const std::size_t row = static_cast<std::size_t>(job->height) - 1 - info->next_scanline;
        JSAMPROW line = const_cast<JSAMPROW>(job->pixels + row * job->row_bytes);
        jpeg_write_scanlines(info, &line, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

}  // namespace

bool Image_EncodeTga(const std::uint8_t* pixels, int width, int height, std::vector<std::uint8_t>& out) {
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return false;
    const std::size_t start = out.size();
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
    out.resize(start + kTgaHeaderSize + bytes, 0);
    std::uint8_t* header = out.data() + start;
    header[2] = kTgaTrueColour;
    header[12] = static_cast<std::uint8_t>(width & 255);
    header[13] = static_cast<std::uint8_t>(width >> 8);
    header[14] = static_cast<std::uint8_t>(height & 255);
    header[15] = static_cast<std::uint8_t>(height >> 8);
    header[16] = kTgaBitsPerPixel;
    // The file holds blue, green, red, bottom row first, as the rows are given.
    std::uint8_t* body = header + kTgaHeaderSize;
    std::memcpy(body, pixels, bytes);
    for (std::size_t i = 0; i + 2 < bytes; i += 3) std::swap(body[i], body[i + 2]);
    return true;
}

bool Image_EncodeJpeg(const std::uint8_t* pixels, int width, int height, std::size_t row_bytes, bool bgr,
                      int quality, std::vector<std::uint8_t>& out) {
    if (width < 1 || height < 1) return false;
    jpeg_compress_struct info;
    JpegError error;
    JpegSink sink;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegErrorExit;
    error.mgr.emit_message = JpegQuiet;
    sink.mgr.init_destination = JpegInitDestination;
    sink.mgr.empty_output_buffer = JpegEmptyBuffer;
    sink.mgr.term_destination = JpegTermDestination;
    sink.out = &out;
    sink.start = out.size();
    const JpegJob job{pixels, width, height, row_bytes, bgr, quality};
    const bool done = CompressJpeg(&info, &error, &sink, &job);
    jpeg_destroy_compress(&info);
    if (!done) out.resize(sink.start);
    return done;
}

bool Image_EncodePng(const std::uint8_t* pixels, int width, int height, std::vector<std::uint8_t>& out) {
    if (width < 1 || height < 1) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // A negative stride hands the rows over from the last one given, the top of the picture.
    const png_int_32 stride = -static_cast<png_int_32>(width * 3);
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, stride, nullptr)) {
        png_image_free(&image);
        return false;
    }
    const std::size_t start = out.size();
    out.resize(start + size);
    const bool done =
        png_image_write_to_memory(&image, out.data() + start, &size, 0, pixels, stride, nullptr) != 0;
    png_image_free(&image);
    out.resize(done ? start + size : start);
    return done;
}
