// JPEG images through libjpeg. The library reports errors through a callback that must not
// return; ours jumps back to the reader (no C++ exception crosses the library), and the
// reader returns null. Warnings about damaged data count as errors, so a truncated file is
// refused rather than shown with a grey part.
#include "assets/image.h"

#include "core/console.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

constexpr int kRgbComponents = 3;

struct jpeg_failure {
    jpeg_error_mgr manager;  // first, so that the library's pointer is also ours
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr info) {
    auto* failure = reinterpret_cast<jpeg_failure*>(info->err);
    (*info->err->format_message)(info, failure->message);
    std::longjmp(failure->jump, 1);
}

void EmitMessage(j_common_ptr info, int level) {
    if (level < 0) ErrorExit(info);  // damaged data
}

void OutputMessage(j_common_ptr) {}

enum class JpegResult { Decoded, NotRgb, NoMemory, TooLarge, Failed };

struct jpeg_job {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t* pixels;  // owned by the caller, freed there on every failure
    int width;
    int height;
};

// Everything between the jump target and a jump is plain data reached through `job`, and
// nothing here has a destructor, so a jump out of the library leaves nothing behind.
JpegResult Decode(jpeg_decompress_struct* cinfo, jpeg_failure* failure, jpeg_job* job) {
    if (setjmp(failure->jump)) return JpegResult::Failed;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, job->data, static_cast<unsigned long>(job->size));
    jpeg_read_header(cinfo, TRUE);
    if (cinfo->image_width < 1 || cinfo->image_height < 1 || cinfo->image_width > kMaxImageSide ||
        cinfo->image_height > kMaxImageSide) {
        job->width = static_cast<int>(cinfo->image_width);
        job->height = static_cast<int>(cinfo->image_height);
        return JpegResult::TooLarge;
    }
    cinfo->out_color_space = JCS_RGB;
    jpeg_start_decompress(cinfo);
    const int width = static_cast<int>(cinfo->output_width);
    const int height = static_cast<int>(cinfo->output_height);
    const int components = cinfo->output_components;
    JSAMPARRAY line = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                  static_cast<JDIMENSION>(width * components), 1);
    if (components != kRgbComponents) return JpegResult::NotRgb;
    job->pixels = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(width) * height * 4));
    if (!job->pixels) return JpegResult::NoMemory;

    std::uint8_t* out = job->pixels;
    while (cinfo->output_scanline < cinfo->output_height) {
        jpeg_read_scanlines(cinfo, line, 1);
        const std::uint8_t* in = line[0];
        for (int x = 0; x < width; ++x, in += kRgbComponents, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
    }
    jpeg_finish_decompress(cinfo);
    job->width = width;
    job->height = height;
    return JpegResult::Decoded;
}

}  // namespace

std::uint8_t* Image_ReadJPG(const std::uint8_t* data, std::size_t size, const char* name) {
    jpeg_decompress_struct cinfo;
    jpeg_failure failure;
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&failure, 0, sizeof failure);
    cinfo.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = ErrorExit;
    failure.manager.emit_message = EmitMessage;
    failure.manager.output_message = OutputMessage;

    jpeg_job job{data, size, nullptr, 0, 0};
    const JpegResult result = Decode(&cinfo, &failure, &job);
    jpeg_destroy_decompress(&cinfo);
    switch (result) {
        case JpegResult::Decoded:
            image_width = job.width;
            image_height = job.height;
            return job.pixels;
        case JpegResult::NotRgb:
            Con_DevWrite("Invalid JPEG Format file %s\n", name);
            break;
        case JpegResult::NoMemory:
            Con_DevWrite("Not enough ram for jpg file\n");
            break;
        case JpegResult::TooLarge:
            Image_CheckSize(name, job.width, job.height);
            break;
        case JpegResult::Failed:
            Con_Write("Image_ReadJPG: %s: %s\n", name, failure.message);
            break;
    }
    std::free(job.pixels);
    return nullptr;
}
