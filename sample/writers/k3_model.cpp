/*
 * Turns a mesh model into one byte buffer: header, frame records, tags, then surfaces.
 * SurfaceBytes first builds each surface as its own block, with offsets counted from the start of
 * that block, so that K3ModelBytes can add up the block sizes and write the end offset before the
 * data. The length of `frame_names` sets the frame count; a surface or tag that holds fewer frames
 * is filled up with zero positions.
 */
#include "writers/k3_model.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTriangleSize = 12;
constexpr int kTexCoordSize = 8;
constexpr double kPi = 3.14159265358979323846;

// Rounds to whole vertex units and clamps instead of wrapping: in 1/64 units 1.5 becomes 96, and
// 512 or more becomes 32767.
std::int16_t Fixed(float v) {
    return static_cast<std::int16_t>(std::clamp(std::lround(v / kK3VertexUnit), -32768L, 32767L));
}

// The clamp on z keeps acos from returning NaN when rounding leaves a normal slightly longer than
// 1. For (0, -1, 0) the polar part is 127.5, rounded to 128, and the angle around z is 270
// degrees, so 192: the result is 0x80C0.
std::uint16_t PackNormal(const ModelVec& n) {
    const double polar = std::acos(std::clamp(static_cast<double>(n.z), -1.0, 1.0));
    double around = std::atan2(static_cast<double>(n.y), static_cast<double>(n.x));
    if (around < 0) around += 2 * kPi;
    const int high = static_cast<int>(std::lround(polar / kPi * 255.0));
    // An angle just below 360 degrees rounds to 256; the mask turns that into 0, which is the same
    // direction.
    const int low = static_cast<int>(std::lround(around / (2 * kPi) * 256.0)) & 255;
    return static_cast<std::uint16_t>(high << 8 | low);
}

int FrameCount(const K3Model& model) {
    return static_cast<int>(model.frame_names.size());
}

// The bounds of every surface's vertices in one frame.
ModelBounds FrameBounds(const K3Model& model, int frame) {
    std::vector<ModelVec> points;
    for (const K3Surface& s : model.surfaces)
        if (frame < static_cast<int>(s.frames.size()))
            points.insert(points.end(), s.frames[frame].begin(), s.frames[frame].end());
    return BoundsOf(points);
}

Bytes SurfaceBytes(const K3Model& model, const K3Surface& s) {
    const int frames = FrameCount(model);
    const int vertices = static_cast<int>(s.texcoords.size());
    // The header takes `shader_count` as given, even when negative, while the records written and
    // the offsets after them use this clamped count.
    const int shaders = std::max(0, s.shader_count);
    const int shaders_at = kK3SurfaceHeaderSize;
    const int triangles_at = shaders_at + kK3ShaderSize * shaders;
    const int texcoords_at = triangles_at + kTriangleSize * static_cast<int>(s.triangles.size());
    const int vertices_at = texcoords_at + kTexCoordSize * vertices;
    const int end = vertices_at + kK3VertexSize * vertices * frames;

    ByteWriter out;
    out.u32(kK3Magic);
    out.text(s.name.substr(0, kK3NameSize - 1), kK3NameSize);
    out.i32(0);  // flags
    for (int v : {frames, s.shader_count, vertices, static_cast<int>(s.triangles.size()), triangles_at,
                  shaders_at, texcoords_at, vertices_at, end})
        out.i32(v);
    for (int i = 0; i < shaders; ++i) {
        out.text(s.shader.substr(0, kK3NameSize - 1), kK3NameSize);
        out.i32(i);
    }
    for (const auto& t : s.triangles)
        for (int v : t) out.i32(v);
    for (const auto& st : s.texcoords) {
        out.f32(st[0]);
        out.f32(st[1]);
    }
    for (int f = 0; f < frames; ++f) {
        // A frame that the surface lacks still takes its full block of vertices, because `end`
        // counts every frame.
        const std::vector<ModelVec> none(static_cast<std::size_t>(vertices));
        const std::vector<ModelVec>& positions = f < static_cast<int>(s.frames.size()) ? s.frames[f] : none;
        const std::vector<ModelVec> normals = VertexNormals(positions, s.triangles);
        for (int v = 0; v < vertices; ++v) {
            const ModelVec p = v < static_cast<int>(positions.size()) ? positions[v] : ModelVec{};
            out.i16(Fixed(p.x));
            out.i16(Fixed(p.y));
            out.i16(Fixed(p.z));
            out.u16(v < static_cast<int>(normals.size()) ? PackNormal(normals[v]) : 0);
        }
    }
    return out.bytes();
}

}  // namespace

Bytes K3ModelBytes(const K3Model& model) {
    const int frames = FrameCount(model);
    std::vector<Bytes> surfaces;
    for (const K3Surface& s : model.surfaces) surfaces.push_back(SurfaceBytes(model, s));
    const int frames_at = kK3HeaderSize;
    const int tags_at = frames_at + kK3FrameSize * frames;
    const int surfaces_at = tags_at + kK3TagSize * frames * static_cast<int>(model.tags.size());
    int end = surfaces_at;
    for (const Bytes& b : surfaces) end += static_cast<int>(b.size());

    ByteWriter out;
    out.u32(kK3Magic);
    out.i32(model.version);
    out.text(model.name.substr(0, kK3NameSize - 1), kK3NameSize);
    out.i32(0);  // flags
    for (int v : {frames, static_cast<int>(model.tags.size()), static_cast<int>(model.surfaces.size()),
                  model.skin_count, frames_at, tags_at, surfaces_at, end})
        out.i32(v);
    for (int f = 0; f < frames; ++f) {
        const ModelBounds b = FrameBounds(model, f);
        for (float v : {b.mins.x, b.mins.y, b.mins.z, b.maxs.x, b.maxs.y, b.maxs.z}) out.f32(v);
        const ModelVec centre{(b.mins.x + b.maxs.x) / 2, (b.mins.y + b.maxs.y) / 2,
                              (b.mins.z + b.maxs.z) / 2};
        for (float v : {centre.x, centre.y, centre.z}) out.f32(v);
        // The radius is half the diagonal of the bounds. Bounds of (-16, -16, -24) to (16, 16, 32)
        // have their centre at (0, 0, 4) and half sides 16, 16 and 28, so the radius is 36.
        const float dx = b.maxs.x - centre.x, dy = b.maxs.y - centre.y, dz = b.maxs.z - centre.z;
        out.f32(std::sqrt(dx * dx + dy * dy + dz * dz));
        out.text(model.frame_names[static_cast<std::size_t>(f)].substr(0, 15), 16);
    }
    // Tags are stored frame by frame: all tags of frame 0, then all of frame 1. Swapping the loops
    // would keep the size but mix up the frames.
    for (int f = 0; f < frames; ++f) {
        for (const K3Tag& tag : model.tags) {
            out.text(tag.name.substr(0, kK3NameSize - 1), kK3NameSize);
            const ModelVec o = f < static_cast<int>(tag.origins.size()) ? tag.origins[f] : ModelVec{};
            for (float v : {o.x, o.y, o.z, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}) out.f32(v);
        }
    }
    for (const Bytes& b : surfaces) out.append(b);
    return out.bytes();
}
