/*
 * Builds human figures out of painted boxes and computes the poses that move them. FigureKit sets
 * up six parts with their pivots, FigurePose turns a Stance into shifts and turns for those parts,
 * and FigureStride calls it for each step of a walk cycle. The poses read pivots from the kit and
 * use the same part indices, so a kit and its poses must agree on part order. FigureHeadKit makes
 * the same head as a model of its own.
 */
#include "game/figures.h"

#include "game/content.h"
#include "game/ramps.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Feet on z = -24, so the figure stands in a hull from -24 up.
constexpr float kFeet = -24;
constexpr ModelVec kHip{0, 0, 0};

void DrawFace(Canvas& c, int x, int y, int w, int h) {
    const int eye = Sample_Shade(kGrey, 1);
    // Sizes follow the face area, and the minimum of 1 keeps the eyes visible on small ones. On 16
    // by 20 texels the eyes are 2 by 2 at x 4 and 10, leaving 4 texels on either side, and the
    // mouth is 5 wide at row 13.
    const int ex = w / 4, ey = h / 3;
    c.fill(x + ex, y + ey, std::max(1, w / 6), std::max(1, h / 8), eye);
    c.fill(x + w - ex - std::max(1, w / 6), y + ey, std::max(1, w / 6), std::max(1, h / 8), eye);
    c.fill(x + w / 3, y + h * 2 / 3, w / 3, 1, Sample_Shade(kRed, 4));
}

}  // namespace

ModelKit FigureKit(const FigureLook& look) {
    ModelKit kit;
    kit.skin_width = 128;
    kit.texels_per_unit = 2;
    const float b = look.bulk;
    // Parts are numbered in the order they are added, so this order must match kTorso, kHead and
    // the other indices used below. Bulk scales widths but no heights, so every build stands
    // equally tall.
    kit.add_part(kHip);               // torso
    kit.add_part({0, 0, 16});         // head
    kit.add_part({0, 9 * b, 14});     // left arm
    kit.add_part({0, -9 * b, 14});    // right arm
    kit.add_part({0, 3.5f * b, 0});   // left leg
    kit.add_part({0, -3.5f * b, 0});  // right leg

    const Paint shirt{look.shirt_row, look.shirt_shade};
    const Paint sleeve{look.shirt_row, look.shirt_shade - 1};
    const Paint pants{look.pants_row, look.pants_shade};
    const Paint skin{look.skin_row, 9};
    const Paint gear{look.gear_row, 5};
    // A copy, so that the hands, which use skin, don't get a face drawn on them.
    Paint face = skin;
    face.front = DrawFace;

    kit.box(kTorso, {0, 0, 8}, {4 * b, 7 * b, 8}, shirt);
    kit.box(kTorso, {0, 0, 0.5f}, {4.3f * b, 7.3f * b, 1.5f}, gear);  // belt
    kit.box(kHead, {0, 0, 21}, {4, 4, 5}, face);
    kit.box(kHead, {-0.5f, 0, 26.5f}, {4.6f, 4.6f, 1.6f}, gear);  // helmet
    for (int side : {kArmLeft, kArmRight}) {
        const float y = (side == kArmLeft ? 10.0f : -10.0f) * b;
        kit.box(side, {0, y, 8}, {2.5f * b, 2.5f * b, 7}, sleeve);
        kit.box(side, {0, y, 0}, {2, 2, 1.5f}, skin);
    }
    kit.box(kArmRight, {6, -10 * b, 1.5f}, {6, 1.4f, 1.6f}, Paint{look.gear_row, 7});  // the gun
    for (int side : {kLegLeft, kLegRight}) {
        const float y = (side == kLegLeft ? 3.6f : -3.6f) * b;
        // The leg runs from -22 up to its pivot at 0, and the boot from -24 to -20 hides the joint
        // and ends on the floor line.
        kit.box(side, {0, y, -11}, {3 * b, 3 * b, 11}, pants);
        kit.box(side, {1, y, kFeet + 2}, {4, 3.2f * b, 2}, gear);  // boots
    }
    return kit;
}

KitPose FigurePose(const ModelKit& kit, const std::string& name, const Stance& s) {
    KitPose pose;
    pose.name = name;
    pose.parts.resize(kFigureParts);
    pose.parts[kLegLeft].pitch = s.leg_left;
    pose.parts[kLegRight].pitch = s.leg_right;
    // The torso turns about the hip; the head and arms ride on it, so their pivots move with
    // the torso and their own turns add to its turn.
    const float t = s.torso * static_cast<float>(kPi / 180.0);
    const float c = std::cos(t), sn = std::sin(t);
    pose.parts[kTorso].pitch = s.torso;
    for (int part : {kHead, kArmLeft, kArmRight}) {
        // The shift is how far the torso's turn carries this pivot about the hip. With the torso
        // at 90 degrees the head's pivot (0, 0, 16) lands at (16, 0, 0), a shift of 16 in x and
        // -16 in z, so a positive turn leans forward.
        const ModelVec p = kit.pivots[static_cast<std::size_t>(part)];
        const ModelVec r{p.x - kHip.x, p.y - kHip.y, p.z - kHip.z};
        const ModelVec moved{kHip.x + r.x * c + r.z * sn, p.y, kHip.z - r.x * sn + r.z * c};
        pose.parts[part].shift = {moved.x - p.x, 0, moved.z - p.z - s.crouch};
        pose.parts[part].pitch = s.torso + (part == kHead      ? s.head
                                            : part == kArmLeft ? s.arm_left
                                                               : s.arm_right);
    }
    // The torso pivots at the hip itself and needs no shift for its turn, only the crouch. The
    // legs take no crouch, so the upper body sinks over them.
    pose.parts[kTorso].shift = {0, 0, -s.crouch};
    pose.body_pitch = s.fall;
    // The fall turns the whole body about the floor line, so the feet stay put.
    pose.body_pivot = {0, 0, kFeet};
    // Lying down, the figure would sink by half its depth: lift it as it falls.
    pose.body_shift = {0, 0, s.bob + 4 * std::abs(std::sin(s.fall * static_cast<float>(kPi / 180.0)))};
    return pose;
}

std::vector<KitPose> FigureStride(const ModelKit& kit, const std::string& name, int frames, float swing) {
    std::vector<KitPose> poses;
    for (int i = 0; i < frames; ++i) {
        // A full cycle over the frames, so the last leads back to the first. With four frames s
        // runs 0, 1, 0, -1, which puts the widest step in the second.
        const double phase = 2 * kPi * (i - 1) / frames + kPi / 2;
        const float s = static_cast<float>(std::sin(phase));
        Stance st;
        st.leg_left = -swing * s;
        st.leg_right = swing * s;
        // The left arm swings against the left leg.
        st.arm_left = swing * 0.7f * s;
        st.arm_right = -swing * 0.3f * s - 20;  // the gun arm stays raised
        st.torso = 6;
        // The body is highest, by 1.5, as the legs pass each other, and lowest at full stride.
        st.bob = static_cast<float>(std::abs(std::cos(phase))) * 1.5f;
        poses.push_back(FigurePose(kit, name + std::to_string(i + 1), st));
    }
    return poses;
}

ModelKit FigureHeadKit(const FigureLook& look) {
    ModelKit kit;
    kit.skin_width = 32;
    kit.texels_per_unit = 2;
    kit.add_part({0, 0, 0});
    Paint face{look.skin_row, 9};
    face.front = DrawFace;
    // The same boxes as in FigureKit, lowered by 16 so that the head rests on the origin.
    kit.box(0, {0, 0, 5}, {4, 4, 5}, face);
    kit.box(0, {-0.5f, 0, 10.5f}, {4.6f, 4.6f, 1.6f}, Paint{look.gear_row, 5});
    return kit;
}
