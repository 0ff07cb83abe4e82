/*
 * Turns a K1Model into the bytes of a model file, front to back. One scale and origin are worked
 * out first over all poses, because they stand in the header and the vertex bytes depend on them.
 * The header, skins, texture vertices, triangles and frames follow in that order, with the
 * header's counts telling how many of each come. The poses of a frame are packed before any of it
 * is written, as bounds come ahead of vertices.
 */
#include "writers/k1_model.h"

#include "writers/normals.h"

#include <algorithm>
#include <cmath>

namespace {

std::vector<std::array<int, 3>> TriangleIndices(const K1Model& model) {
    std::vector<std::array<int, 3>> out;
    for (const K1Triangle& t : model.triangles) out.push_back(t.vertex);
    return out;
}

// A packed byte b on an axis stands for origin + b * scale; one packing serves the whole model.
struct Packing {
    ModelVec scale{1, 1, 1};
    ModelVec origin;
};

// Spreads the bounds of all poses over the 0..255 of a byte on each axis.
Packing PackingFor(const K1Model& model) {
    std::vector<ModelVec> all;
    for (const K1Frame& f : model.frames)
        for (const K1Pose& p : f.poses) all.insert(all.end(), p.positions.begin(), p.positions.end());
    const ModelBounds b = BoundsOf(all);
    // An axis on which all points agree still gets a step above zero, since PackAxis divides by
    // it. For bounds of -10 to 41 the step is 51 / 255 = 0.2, and 0 packs to (0 + 10) / 0.2 = 50.
    auto step = [](float lo, float hi) { return hi > lo ? (hi - lo) / 255.0f : 1.0f / 255.0f; };
    return {{step(b.mins.x, b.maxs.x), step(b.mins.y, b.maxs.y), step(b.mins.z, b.maxs.z)}, b.mins};
}

// Rounds to the nearest step. The clamp keeps a value just past either end from wrapping round to
// the far side of the model.
std::uint8_t PackAxis(float v, float origin, float scale) {
    return static_cast<std::uint8_t>(std::clamp(std::lround((v - origin) / scale), 0L, 255L));
}

struct PackedPose {
    std::vector<std::array<std::uint8_t, 4>> vertices;
    // The bounds start inside out, so that the first vertex sets both ends. The fourth byte stays
    // 0, as only the three axes are compared.
    std::array<std::uint8_t, 4> mins{255, 255, 255, 0}, maxs{0, 0, 0, 0};
};

PackedPose PackPose(const K1Pose& pose, const Packing& packing,
                    const std::vector<std::array<int, 3>>& triangles) {
    PackedPose out;
    // Normals come from the unpacked positions, so rounding to bytes does not tilt them.
    const std::vector<ModelVec> normals = VertexNormals(pose.positions, triangles);
    for (std::size_t i = 0; i < pose.positions.size(); ++i) {
        const ModelVec& p = pose.positions[i];
        const std::array<std::uint8_t, 4> v = {
            PackAxis(p.x, packing.origin.x, packing.scale.x),
            PackAxis(p.y, packing.origin.y, packing.scale.y),
            PackAxis(p.z, packing.origin.z, packing.scale.z),
            static_cast<std::uint8_t>(AliasNormalIndex(normals[i].x, normals[i].y, normals[i].z))};
        for (int k = 0; k < 3; ++k) {
            out.mins[k] = std::min(out.mins[k], v[k]);
            out.maxs[k] = std::max(out.maxs[k], v[k]);
        }
        out.vertices.push_back(v);
    }
    // Without this an empty pose would keep mins of 255 above maxs of 0.
    if (pose.positions.empty()) out.mins = {0, 0, 0, 0};
    return out;
}

void PutPacked(ByteWriter& out, const std::array<std::uint8_t, 4>& v) {
    for (std::uint8_t b : v) out.u8(b);
}

void PutPoseBody(ByteWriter& out, const K1Pose& pose, const PackedPose& packed) {
    PutPacked(out, packed.mins);
    PutPacked(out, packed.maxs);
    // Cut one short of the field, so that a long name still ends in a NUL.
    out.text(pose.name.substr(0, kK1FrameNameSize - 1), kK1FrameNameSize);
    for (const auto& v : packed.vertices) PutPacked(out, v);
}

// One interval per image or pose; missing ones continue in steps of a tenth of a second.
void PutIntervals(ByteWriter& out, const std::vector<float>& intervals, std::size_t count) {
    float last = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Intervals {0.25} with a count of 3 give 0.25, 0.35, 0.45; with none given the times are
        // 0.1, 0.2, 0.3.
        last = i < intervals.size() ? intervals[i] : last + 0.1f;
        out.f32(last);
    }
}

// Measured from the model's origin, not from the middle of its bounds, and over every pose.
float BoundingRadius(const K1Model& model) {
    float radius = 0;
    for (const K1Frame& f : model.frames)
        for (const K1Pose& p : f.poses)
            for (const ModelVec& v : p.positions)
                radius = std::max(radius, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    return radius;
}

// The mean area of the triangles of the first pose.
float MeanTriangleArea(const K1Model& model) {
    if (model.frames.empty() || model.frames[0].poses.empty() || model.triangles.empty()) return 0;
    const auto& p = model.frames[0].poses[0].positions;
    double total = 0;
    for (const K1Triangle& t : model.triangles) {
        const ModelVec &a = p[static_cast<std::size_t>(t.vertex[0])],
                       &b = p[static_cast<std::size_t>(t.vertex[1])],
                       &c = p[static_cast<std::size_t>(t.vertex[2])];
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y,
                     vz = c.z - a.z;
        // Half the length of the cross product is the area; the winding does not matter, as only
        // the length is used.
        const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
        total += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    }
    return static_cast<float>(total / static_cast<double>(model.triangles.size()));
}

}  // namespace

K1Frame K1SingleFrame(std::string name, std::vector<ModelVec> positions) {
    K1Frame frame;
    frame.poses.push_back({std::move(name), std::move(positions)});
    return frame;
}

Bytes K1ModelBytes(const K1Model& model) {
    const Packing packing = PackingFor(model);
    const auto triangles = TriangleIndices(model);
    ByteWriter out;
    out.u32(kK1Magic);
    out.i32(model.version);
    for (float v : {packing.scale.x, packing.scale.y, packing.scale.z}) out.f32(v);
    for (float v : {packing.origin.x, packing.origin.y, packing.origin.z}) out.f32(v);
    out.f32(BoundingRadius(model));
    for (float v : {model.eye.x, model.eye.y, model.eye.z}) out.f32(v);
    out.i32(static_cast<std::int32_t>(model.skins.size()));
    out.i32(model.skin_width);
    out.i32(model.skin_height);
    out.i32(static_cast<std::int32_t>(model.texcoords.size()));
    out.i32(static_cast<std::int32_t>(model.triangles.size()));
    out.i32(static_cast<std::int32_t>(model.frames.size()));
    out.i32(static_cast<std::int32_t>(model.sync));
    out.i32(model.flags);
    out.f32(MeanTriangleArea(model));

    for (const K1Skin& skin : model.skins) {
        out.i32(skin.group ? 1 : 0);
        // A single skin goes straight on to its pixels; only a group has a count and intervals
        // ahead of them.
        if (skin.group) {
            out.i32(static_cast<std::int32_t>(skin.images.size()));
            PutIntervals(out, skin.intervals, skin.images.size());
        }
        for (const auto& image : skin.images) out.append(image);
    }
    for (const K1TexVertex& tv : model.texcoords) {
        out.i32(tv.on_seam ? 1 : 0);
        out.i32(tv.s);
        out.i32(tv.t);
    }
    for (const K1Triangle& t : model.triangles) {
        out.i32(t.faces_front ? 1 : 0);
        for (int v : t.vertex) out.i32(v);
    }
    for (const K1Frame& frame : model.frames) {
        std::vector<PackedPose> packed;
        for (const K1Pose& pose : frame.poses) packed.push_back(PackPose(pose, packing, triangles));
        out.i32(frame.group ? 1 : 0);
        if (!frame.group) {
            if (!frame.poses.empty()) PutPoseBody(out, frame.poses[0], packed[0]);
            continue;
        }
        // All poses share one packing, so their byte bounds compare directly and the group's box
        // is their union.
        std::array<std::uint8_t, 4> mins{255, 255, 255, 0}, maxs{0, 0, 0, 0};
        for (const PackedPose& p : packed) {
            for (int k = 0; k < 3; ++k) {
                mins[k] = std::min(mins[k], p.mins[k]);
                maxs[k] = std::max(maxs[k], p.maxs[k]);
            }
        }
        out.i32(static_cast<std::int32_t>(frame.poses.size()));
        PutPacked(out, mins);
        PutPacked(out, maxs);
        PutIntervals(out, frame.intervals, frame.poses.size());
        for (std::size_t i = 0; i < frame.poses.size(); ++i) PutPoseBody(out, frame.poses[i], packed[i]);
    }
    return out.bytes();
}
