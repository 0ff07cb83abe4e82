/*
 * Turns a kit of boxes into a K1 model in which each box face has four vertices of its own.
 * BuildKitModel first has LayOut give each face a patch of the skin, and that patch list fixes the
 * order of vertices, texture coordinates and triangles. Each pose then moves the same rest
 * vertices through Posed, so a vertex keeps its index in every frame. Last, PaintPatch fills the
 * rectangles that the texture coordinates point into.
 */
#include "game/model_kit.h"

#include "game/content.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// The values index kFaces, and PaintPatch takes anything below kTop for an upright side, so the
// order must match the table and keep the four sides first.
enum FaceSide { kFront, kBack, kLeft, kRight, kTop, kBottom };

// A face of a box: its outward axis and the two axes across it (u to the right in the skin,
// v downwards).
struct FaceAxes {
    ModelVec normal, u, v;
};
constexpr FaceAxes kFaces[6] = {
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},   // front (+x)
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},   // back
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},    // left (+y)
    {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}},  // right
    {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},   // top
    {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},   // bottom
};

float Dot(const ModelVec& a, const ModelVec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Half size of a box along one of the kFaces axes; the absolute values make the axis's sign
// irrelevant. Half sizes {4, 3, 3} along {0, -1, 0} give 3.
float Extent(const ModelVec& half, const ModelVec& axis) {
    return std::abs(axis.x) * half.x + std::abs(axis.y) * half.y + std::abs(axis.z) * half.z;
}

struct Patch {
    int box, side;
    int x, y, w, h;
};

// Lays the patches out in shelves across the skin's width. The top-left pixel stays background
// (index 0), so that the loader's background fill leaves the skin alone.
std::vector<Patch> LayOut(const ModelKit& kit, int& height) {
    std::vector<Patch> patches;
    int x = 1, y = 0, shelf = 0;
    for (int b = 0; b < static_cast<int>(kit.boxes.size()); ++b) {
        for (int side = 0; side < 6; ++side) {
            const FaceAxes& f = kFaces[side];
            // Texels across the face: a half size of 4 at 2 texels per unit gives 16. The minimum
            // of 2 keeps a thin face's opposite corners on different texels, and the upper limit
            // lets the patch fit on an empty shelf.
            const int w = std::clamp(
                static_cast<int>(std::lround(2 * Extent(kit.boxes[b].half, f.u) * kit.texels_per_unit)), 2,
                kit.skin_width);
            const int h = std::max(
                2, static_cast<int>(std::lround(2 * Extent(kit.boxes[b].half, f.v) * kit.texels_per_unit)));
            if (x + w > kit.skin_width) {
                x = 0;
                y += shelf;
                shelf = 0;
            }
            patches.push_back({b, side, x, y, w, h});
            x += w;
            shelf = std::max(shelf, h);
        }
    }
    // Rounded up to a multiple of 4: 30 rows become 32.
    height = (y + shelf + 3) / 4 * 4;
    return patches;
}

void PaintPatch(Canvas& skin, const Patch& p, const Paint& paint) {
    for (int j = 0; j < p.h; ++j) {
        for (int i = 0; i < p.w; ++i) {
            int c = paint.fullbright;
            if (!paint.fullbright) {
                // The mottle is hashed from the skin position, not from the paint, so a face keeps
                // the same pattern in each skin variant.
                int shade = paint.shade + static_cast<int>(Sample_Hash(p.x + i, p.y + j, 91) % 3) - 1;
                if (p.side == kTop) shade += 2;
                if (p.side == kBottom) shade -= 2;
                if (p.side < kTop) shade += (p.h / 2 - j) * 2 / std::max(1, p.h);
                if (i == 0 || j == 0 || i == p.w - 1 || j == p.h - 1) shade -= 2;
                // The clamp follows all adjustments, because a shade outside 0..15 would make
                // Sample_Shade return an index in a neighbouring ramp row.
                c = Sample_Shade(paint.row, std::clamp(shade, 0, 15));
            }
            skin.set(p.x + i, p.y + j, c);
        }
    }
    if (p.side == kFront && paint.front) paint.front(skin, p.x, p.y, p.w, p.h);
}

ModelVec Pitch(const ModelVec& v, float degrees) {
    const float c = static_cast<float>(std::cos(degrees * kDegrees)),
                s = static_cast<float>(std::sin(degrees * kDegrees));
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}
ModelVec Roll(const ModelVec& v, float degrees) {
    const float c = static_cast<float>(std::cos(degrees * kDegrees)),
                s = static_cast<float>(std::sin(degrees * kDegrees));
    return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}

// Size, pitch and roll act on the offset from the part's pivot, then the part's shift is added;
// the body's turn comes after and so carries that shift round with it. A part past the end of
// pose.parts skips the first step, while one listed there must also have an entry in kit.pivots.
ModelVec Posed(const ModelVec& p, int part, const ModelKit& kit, const KitPose& pose) {
    ModelVec q = p;
    if (part < static_cast<int>(pose.parts.size())) {
        const PartPose& pp = pose.parts[static_cast<std::size_t>(part)];
        const ModelVec pivot = kit.pivots[static_cast<std::size_t>(part)];
        ModelVec r =
            Roll(Pitch({(p.x - pivot.x) * pp.size, (p.y - pivot.y) * pp.size, (p.z - pivot.z) * pp.size},
                       pp.pitch),
                 pp.roll);
        q = {pivot.x + r.x + pp.shift.x, pivot.y + r.y + pp.shift.y, pivot.z + r.z + pp.shift.z};
    }
    const ModelVec r =
        Pitch({q.x - pose.body_pivot.x, q.y - pose.body_pivot.y, q.z - pose.body_pivot.z}, pose.body_pitch);
    return {pose.body_pivot.x + r.x + pose.body_shift.x, pose.body_pivot.y + r.y + pose.body_shift.y,
            pose.body_pivot.z + r.z + pose.body_shift.z};
}

}  // namespace

// Leaves parts empty and body_pitch 0, so Posed applies neither a part step nor a turn.
KitPose RestPose(const std::string& name) {
    KitPose pose;
    pose.name = name;
    return pose;
}

K1Model BuildKitModel(const ModelKit& kit, const std::vector<KitPose>& poses,
                      const std::vector<std::vector<Paint>>& skin_variants) {
    K1Model model;
    int height = 0;
    const std::vector<Patch> patches = LayOut(kit, height);
    model.skin_width = kit.skin_width;
    model.skin_height = std::max(4, height);

    // Four corners for each face, in the order (-u,-v), (-u,+v), (+u,+v), (+u,-v).
    std::vector<ModelVec> rest;
    std::vector<int> vertex_part;
    for (const Patch& p : patches) {
        const KitBox& b = kit.boxes[static_cast<std::size_t>(p.box)];
        const FaceAxes& f = kFaces[p.side];
        const float n = Extent(b.half, f.normal), u = Extent(b.half, f.u), v = Extent(b.half, f.v);
        const int base = static_cast<int>(rest.size());
        const float su[4] = {-1, -1, 1, 1}, sv[4] = {-1, 1, 1, -1};
        for (int k = 0; k < 4; ++k) {
            rest.push_back({b.centre.x + f.normal.x * n + f.u.x * u * su[k] + f.v.x * v * sv[k],
                            b.centre.y + f.normal.y * n + f.u.y * u * su[k] + f.v.y * v * sv[k],
                            b.centre.z + f.normal.z * n + f.u.z * u * su[k] + f.v.z * v * sv[k]});
            vertex_part.push_back(b.part);
            // The far corner is at w - 1 and h - 1, the last texel inside the patch; adding the
            // full w or h would point into a neighbouring one.
            model.texcoords.push_back(
                {false, p.x + (su[k] > 0 ? p.w - 1 : 0), p.y + (sv[k] > 0 ? p.h - 1 : 0)});
        }
        // Two triangles, turned so that they run clockwise seen from outside.
        for (std::array<int, 3> t : {std::array<int, 3>{0, 2, 1}, std::array<int, 3>{0, 3, 2}}) {
            const ModelVec& a = rest[static_cast<std::size_t>(base + t[0])];
            const ModelVec& bb = rest[static_cast<std::size_t>(base + t[1])];
            const ModelVec& c = rest[static_cast<std::size_t>(base + t[2])];
            const ModelVec e1{c.x - a.x, c.y - a.y, c.z - a.z}, e2{bb.x - a.x, bb.y - a.y, bb.z - a.z};
            const ModelVec out{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                               e1.x * e2.y - e1.y * e2.x};
            // Seen from the side that out points to, a, bb, c run clockwise; if that side is
            // inwards, swapping two corners reverses the triangle. The front face starts with out
            // along -x and is swapped, while the top face starts with +z and stays as listed.
            if (Dot(out, f.normal) < 0) std::swap(t[1], t[2]);
            model.triangles.push_back({true, {base + t[0], base + t[1], base + t[2]}});
        }
    }

    for (const KitPose& pose : poses) {
        std::vector<ModelVec> positions;
        for (std::size_t i = 0; i < rest.size(); ++i)
            positions.push_back(Posed(rest[i], vertex_part[i], kit, pose));
        model.frames.push_back(K1SingleFrame(pose.name, std::move(positions)));
    }

    // A null list means the kit's own paints, and a variant shorter than the box list falls back
    // to them for the remaining boxes. The layout is shared, so a variant changes colours but not
    // patch sizes.
    auto paint_skin = [&](const std::vector<Paint>* paints) {
        Canvas skin(model.skin_width, model.skin_height, 0);
        for (const Patch& p : patches) {
            const std::size_t b = static_cast<std::size_t>(p.box);
            PaintPatch(skin, p, paints && b < paints->size() ? (*paints)[b] : kit.boxes[b].paint);
        }
        K1Skin s;
        s.images.push_back(skin.pixels);
        return s;
    };
    // Skin 0 is the kit's own; variant i becomes skin i + 1.
    model.skins.push_back(paint_skin(nullptr));
    for (const auto& variant : skin_variants) model.skins.push_back(paint_skin(&variant));
    return model;
}
