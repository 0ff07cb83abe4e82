/*
 * Turns a K2Model into the bytes of a model file whose header holds the offset of each section.
 * The section sizes are therefore added up first, with the command list built early because its
 * length decides the end, and the sections are then written in the order of their offsets. Each
 * frame has a scale and translation of its own, taken from that frame's bounds. The triangles are
 * stored twice: as index records, and as commands with their texture coordinates inline.
 */
#include "writers/k2_model.h"

#include "writers/normals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Byte sizes of the records as written below. The offsets in the header rest on them, so a field
// added to a record must be counted here too.
constexpr int kHeaderSize = kK2HeaderWords * 4;
constexpr int kTexCoordSize = 4;
constexpr int kTriangleSize = 12;
constexpr int kFrameHeaderSize = 40;  // scale, translation, name

std::uint8_t PackAxis(float v, float translate, float scale) {
    return static_cast<std::uint8_t>(std::clamp(std::lround((v - translate) / scale), 0L, 255L));
}

// The command list: a strip of three for each triangle, then the closing 0.
std::vector<std::uint32_t> Commands(const K2Model& model) {
    std::vector<std::uint32_t> words;
    auto put_float = [&](float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        words.push_back(bits);
    };
    // A skin size of zero must not become a divisor.
    const float w = model.skin_width > 0 ? static_cast<float>(model.skin_width) : 1.0f;
    const float h = model.skin_height > 0 ? static_cast<float>(model.skin_height) : 1.0f;
    for (const K2Triangle& t : model.triangles) {
        // Ten words a triangle: the count, then s, t and the vertex index for each corner. Two
        // triangles make 21 words with the closing 0.
        words.push_back(3);
        for (int k = 0; k < 3; ++k) {
            const K2TexCoord& st = model.texcoords[static_cast<std::size_t>(t.texcoord[k])];
            // The half aims at the pixel's centre: s = 31 on a skin 64 wide gives 31.5 / 64 =
            // 0.4921875.
            put_float((static_cast<float>(st.s) + 0.5f) / w);
            put_float((static_cast<float>(st.t) + 0.5f) / h);
            words.push_back(static_cast<std::uint32_t>(t.vertex[k]));
        }
    }
    words.push_back(0);
    return words;
}

}  // namespace

Bytes K2ModelBytes(const K2Model& model) {
    // The first frame sets the vertex count for the whole file; ten vertices make frames of 40 + 4
    // * 10 = 80 bytes.
    const std::size_t vertex_count = model.frames.empty() ? 0 : model.frames[0].positions.size();
    const int frame_size = kFrameHeaderSize + 4 * static_cast<int>(vertex_count);
    const std::vector<std::uint32_t> commands = Commands(model);
    const int skins_at = kHeaderSize;
    const int texcoords_at = skins_at + kK2SkinNameSize * static_cast<int>(model.skins.size());
    const int triangles_at = texcoords_at + kTexCoordSize * static_cast<int>(model.texcoords.size());
    const int frames_at = triangles_at + kTriangleSize * static_cast<int>(model.triangles.size());
    const int commands_at = frames_at + frame_size * static_cast<int>(model.frames.size());
    const int end = commands_at + 4 * static_cast<int>(commands.size());

    ByteWriter out;
    out.u32(kK2Magic);
    for (int v : {model.version, model.skin_width, model.skin_height, frame_size,
                  static_cast<int>(model.skins.size()), static_cast<int>(vertex_count),
                  static_cast<int>(model.texcoords.size()), static_cast<int>(model.triangles.size()),
                  static_cast<int>(commands.size()), static_cast<int>(model.frames.size()), skins_at,
                  texcoords_at, triangles_at, frames_at, commands_at, end})
        out.i32(v);
    for (const std::string& skin : model.skins)
        out.text(skin.substr(0, kK2SkinNameSize - 1), kK2SkinNameSize);
    for (const K2TexCoord& st : model.texcoords) {
        out.i16(static_cast<std::int16_t>(st.s));
        out.i16(static_cast<std::int16_t>(st.t));
    }
    for (const K2Triangle& t : model.triangles) {
        for (int v : t.vertex) out.i16(static_cast<std::int16_t>(v));
        for (int v : t.texcoord) out.i16(static_cast<std::int16_t>(v));
    }
    std::vector<std::array<int, 3>> triangles;
    for (const K2Triangle& t : model.triangles) triangles.push_back(t.vertex);
    for (const K2Frame& frame : model.frames) {
        const ModelBounds b = BoundsOf(frame.positions);
        // A flat axis still gets a step above zero, as PackAxis divides by it.
        auto step = [](float lo, float hi) { return hi > lo ? (hi - lo) / 255.0f : 1.0f / 255.0f; };
        const ModelVec scale{step(b.mins.x, b.maxs.x), step(b.mins.y, b.maxs.y), step(b.mins.z, b.maxs.z)};
        for (float v : {scale.x, scale.y, scale.z, b.mins.x, b.mins.y, b.mins.z}) out.f32(v);
        out.text(frame.name.substr(0, kK2FrameNameSize - 1), kK2FrameNameSize);
        const std::vector<ModelVec> normals = VertexNormals(frame.positions, triangles);
        // Every frame holds the first frame's number of vertices.
        for (std::size_t i = 0; i < vertex_count; ++i) {
            // Zero vertices fill up a frame that has too few positions, so that it still takes
            // frame_size bytes and the next frame starts where expected.
            if (i >= frame.positions.size()) {
                out.u32(0);
                continue;
            }
            const ModelVec& p = frame.positions[i];
            out.u8(PackAxis(p.x, b.mins.x, scale.x));
            out.u8(PackAxis(p.y, b.mins.y, scale.y));
            out.u8(PackAxis(p.z, b.mins.z, scale.z));
            out.u8(static_cast<std::uint8_t>(AliasNormalIndex(normals[i].x, normals[i].y, normals[i].z)));
        }
    }
    for (std::uint32_t word : commands) out.u32(word);
    return out.bytes();
}
