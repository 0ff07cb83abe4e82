/*
 * Turns the finished picture in the back buffer into numbered image files. The console commands
 * only raise a counter per format; SCR_ServePendingShots works the counters off at the end of a
 * frame, when the picture is complete and not yet swapped away. Each shot goes through WriteShot,
 * which takes the folder, encoder and writer from kShotKinds, finds a free name, reads the drawing
 * area, encodes it and writes it.
 */
#include "ui/screenshot.h"

#include "assets/image.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/files.h"
#include "os/files.h"
#include "render/render.h"
#include "ui/screen.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

namespace {

constexpr int kJpegQuality = 85;

enum class ShotFormat { Tga, Jpeg, Png };
constexpr int kShotFormats = 3;

// Shots asked for by the commands, taken once the frame is drawn and before the swap.
int pending_shots[kShotFormats];

std::string GameShotFolder() {
    return std::string(com_gamedir) + "/shots";
}

// Writes the encoded file through a stream in the game folder's shots, removing what a failed
// write leaves.
bool WriteStream(const std::string& path, const std::string& bare, const std::vector<std::uint8_t>& bytes,
                 const char* open_failed, const char* write_failed, int open_attempts) {
    Com_MakeDirs(path.c_str());
    FileHandle file;
    for (int i = 0; i < open_attempts && !file; ++i) file = Sys_OpenStream(path.c_str(), "wb");
    if (!file) {
        Con_Write(open_failed, path.c_str());
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // fclose writes out what is still buffered, so its failure counts as a failed write too. It
    // stands on the left of the && so that the file is closed even after a short write, and
    // release() keeps the handle from closing it again.
    written = std::fclose(file.release()) == 0 && written;
    if (!written) {
        Con_Write(write_failed, bare.c_str());
        // A partial file left behind would also use up its number, since FreeShotName goes by
        // existence alone.
        std::remove(path.c_str());
    }
    return written;
}

bool EncodeTga(const std::vector<std::uint8_t>& pixels, int width, int height,
               std::vector<std::uint8_t>& out) {
    return Image_EncodeTga(pixels.data(), width, height, out);
}
bool EncodeJpeg(const std::vector<std::uint8_t>& pixels, int width, int height,
                std::vector<std::uint8_t>& out) {
    return Image_EncodeJpeg(pixels.data(), width, height, static_cast<std::size_t>(width) * 3, false,
                            kJpegQuality, out);
}
bool EncodePng(const std::vector<std::uint8_t>& pixels, int width, int height,
               std::vector<std::uint8_t>& out) {
    return Image_EncodePng(pixels.data(), width, height, out);
}

bool WriteTga(const std::string& path, const std::string&, const std::vector<std::uint8_t>& bytes) {
    return Com_ReplaceFile(path.c_str(), bytes.data(), bytes.size());
}
bool WriteJpeg(const std::string& path, const std::string& bare, const std::vector<std::uint8_t>& bytes) {
    return WriteStream(path, bare, bytes, "SCR_JPGScreenShot_f: Couldn't create a file\n",
                       "SCR_JPGScreenShot_f: Couldn't write %s\n", 1);
}
bool WritePng(const std::string& path, const std::string& bare, const std::vector<std::uint8_t>& bytes) {
    // The file is tried twice before the shot is given up.
    return WriteStream(path, bare, bytes, "Error opening %s\n", "SCR_ScreenShotPNG_f: Couldn't write %s\n",
                       2);
}

// What differs between the formats. WriteShot indexes kShotKinds with the ShotFormat value, so the
// table's rows must stay in the order of the enum.
struct shot_kind_t {
    const char* extension;
    std::string (*folder)();
    const char* names_taken;  // printed when all the names are in use
    bool (*encode)(const std::vector<std::uint8_t>& pixels, int width, int height,
                   std::vector<std::uint8_t>& out);
    bool (*write)(const std::string& path, const std::string& bare, const std::vector<std::uint8_t>& bytes);
};

const shot_kind_t kShotKinds[kShotFormats] = {
    {"tga", SCR_CaptureFolder, "SCR_ScreenShot_f: Couldn't create a TGA file\n", EncodeTga, WriteTga},
    {"jpg", GameShotFolder, "SCR_ScreenShot_f: Couldn't create a JPG file\n", EncodeJpeg, WriteJpeg},
    {"png", GameShotFolder, "SCR_ScreenShotPNG_f: Couldn't create a PNG file\n", EncodePng, WritePng},
};

// The first free name of the pattern "brimvale_NNN.<ext>" in `folder`, or "" when all 1000
// are taken.
std::string FreeShotName(const std::string& folder, const char* extension, std::string& bare) {
    char name[32];
    // The search starts at 000 for every shot, so gaps are filled first: with 000 and 002 present
    // the next shot is 001.
    for (int i = 0; i < kMaxScreenShots; ++i) {
        std::snprintf(name, sizeof name, "brimvale_%03d.%s", i, extension);
        const std::string path = folder + "/" + name;
        if (Sys_FileExists(path.c_str()) == -1) {
            bare = name;
            return path;
        }
    }
    return {};
}

// The drawing area read back from the back buffer, bottom row first, 3 bytes a pixel.
bool ReadArea(std::vector<std::uint8_t>& pixels, int& width, int& height) {
    width = std::max(scr.area_width, 0);
    height = std::max(scr.area_height, 0);
    try {
        // The cast comes first so that the whole product is computed as size_t; 1920x1080 needs
        // 6,220,800 bytes.
        pixels.assign(static_cast<std::size_t>(width) * height * 3, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Batch_Flush();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);  // rows of any width, with no padding
    glReadBuffer(GL_BACK);
    glReadPixels(scr.area_x, scr.area_y, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return true;
}

bool WriteShot(ShotFormat format) {
    const shot_kind_t& kind = kShotKinds[static_cast<int>(format)];
    const std::string folder = kind.folder();
    // SCR_CaptureFolder has already told the player why, so nothing more is printed.
    if (folder.empty()) return false;
    std::string bare;
    const std::string path = FreeShotName(folder, kind.extension, bare);
    if (path.empty()) {
        Con_Write("%s", kind.names_taken);
        return false;
    }
    std::vector<std::uint8_t> pixels, bytes;
    int width = 0, height = 0;
    if (!ReadArea(pixels, width, height)) {
        Con_Write("Not enough ram for screnshot\n");
        return false;
    }
    if (!kind.encode(pixels, width, height, bytes)) {
        Con_Write("Couldn't encode %s\n", bare.c_str());
        return false;
    }
    if (!kind.write(path, bare, bytes)) return false;
    Con_Write("Wrote %s\n", bare.c_str());
    return true;
}

// A count and not a flag: two requests before the same frame ends give two files of the same
// picture.
void ScreenShotCmd() {
    ++pending_shots[static_cast<int>(ShotFormat::Tga)];
}
void JpegShotCmd() {
    ++pending_shots[static_cast<int>(ShotFormat::Jpeg)];
}
void PngShotCmd() {
    ++pending_shots[static_cast<int>(ShotFormat::Png)];
}

void CubeScreenShotCmd() {
    // Four shots with three turns between them. A shot is only taken when a frame ends, so a wait
    // has to stand between each request and the next turn, or the view would move before the
    // picture is read.
    Cbuf_AddText(
        "r_drawviewmodel 0;screenshot; wait;rotate90;wait;screenshot;wait;rotate90;wait;screenshot;wait;"
        "rotate90;wait;screenshot;r_drawviewmodel 1;");
    Cbuf_AddText("\n");
}

}  // namespace

void SCR_RegisterShotCommands() {
    Cmd_AddCommand("screenshot", ScreenShotCmd);
    Cmd_AddCommand("screenshot_tga", ScreenShotCmd);
    Cmd_AddCommand("screenshot_jpg", JpegShotCmd);
    Cmd_AddCommand("screenshot_png", PngShotCmd);
    Cmd_AddCommand("cube_screenshot", CubeScreenShotCmd);
}

void SCR_ServePendingShots() {
    // The count goes down whether or not the shot succeeded, so a failing one is not tried again
    // on every later frame.
    for (int format = 0; format < kShotFormats; ++format)
        for (; pending_shots[format] > 0; --pending_shots[format]) WriteShot(static_cast<ShotFormat>(format));
}

bool SCR_WriteTGAShot() {
    return WriteShot(ShotFormat::Tga);
}

bool SCR_WriteJPGShot() {
    return WriteShot(ShotFormat::Jpeg);
}

bool SCR_WritePNGShot() {
    return WriteShot(ShotFormat::Png);
}

std::string SCR_CaptureFolder() {
    const char* dir = capture_dir.string ? capture_dir.string : "";
    // The folder stands below the base folder, which takes the place of the drive's root.
    std::string relative(dir);
    // Checks each part between slashes of either kind as a whole: "a/../b" is refused, while
    // "a..b" passes. The <= lets an empty last part through the loop as well; start then becomes
    // size + 1 and ends it.
    for (std::size_t start = 0; start <= relative.size();) {
        std::size_t end = relative.find_first_of("/\\", start);
        if (end == std::string::npos) end = relative.size();
        if (relative.compare(start, end - start, "..") == 0) {
            Con_Write("capture_dir \"%s\" may not leave the base folder\n", dir);
            return {};
        }
        start = end + 1;
    }
    while (!relative.empty() && (relative.front() == '/' || relative.front() == '\\')) relative.erase(0, 1);
    // The default "/shots" has lost its leading slash by now and becomes the base folder plus
    // "/shots"; an empty capture_dir gives the base folder itself.
    std::string folder(com_basedir);
    if (!relative.empty()) folder += "/" + relative;
    return folder;
}
