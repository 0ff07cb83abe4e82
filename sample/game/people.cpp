// The people of the sample game: the player and the monster, their heads and the gibs.
// Their frames are listed in sample/README.md.
#include "game/content.h"
#include "game/figures.h"
#include "game/model_kit.h"
#include "game/ramps.h"
#include "writers/k1_model.h"

#include <cmath>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

const FigureLook kPlayerLook{kOchre, 8, kTeal, 8, kSand, kGrey, 1.0f};
const FigureLook kSoldierLook{kOlive, 7, kRust, 6, kSand, kGreen, 1.15f};

void PackModel(SampleOutput& out, const std::string& path, const K1Model& model) {
    out.pack(path, K1ModelBytes(model));
}

// The order of concatenation becomes the order of the model's frames, since BuildKitModel writes
// one frame per pose in list order.
std::vector<KitPose> Concat(std::vector<KitPose> a, const std::vector<KitPose>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Frames from `from` to `to` stance, eased, named name1..nameN.
std::vector<KitPose> Blend(const ModelKit& kit, const std::string& name, int frames, const Stance& from,
                           const Stance& to) {
    std::vector<KitPose> poses;
    for (int i = 0; i < frames; ++i) {
        // The first frame is the from stance and the last is the to stance; a single frame shows
        // the latter, which also avoids dividing by zero.
        const float t = frames == 1 ? 1.0f : static_cast<float>(i) / static_cast<float>(frames - 1);
        // Four frames get e = 0, 0.25, 0.75 and 1, so the player's attack moves arm_right through
        // -95, -91.25, -83.75 and -80.
        const float e = static_cast<float>(0.5 - 0.5 * std::cos(t * kPi));
        auto mix = [&](float a, float b) { return a + (b - a) * e; };
        // Fields are mixed one by one; one added to Stance but not here would keep its default in
        // these frames.
        Stance s;
        s.leg_left = mix(from.leg_left, to.leg_left);
        s.leg_right = mix(from.leg_right, to.leg_right);
        s.arm_left = mix(from.arm_left, to.arm_left);
        s.arm_right = mix(from.arm_right, to.arm_right);
        s.torso = mix(from.torso, to.torso);
        s.head = mix(from.head, to.head);
        s.fall = mix(from.fall, to.fall);
        s.bob = mix(from.bob, to.bob);
        s.crouch = mix(from.crouch, to.crouch);
        poses.push_back(FigurePose(kit, name + std::to_string(i + 1), s));
    }
    return poses;
}

// Breathing in place: the arms and the torso rise and fall a little.
std::vector<KitPose> Idle(const ModelKit& kit, const std::string& name, int frames) {
    std::vector<KitPose> poses;
    for (int i = 0; i < frames; ++i) {
        // Dividing by frames, not frames - 1, leaves out a repeat of the first pose, so the loop
        // closes without a pause. With 8 frames, the third has s = 1: arm_left 7, arm_right -22
        // and torso 2.
        const float s = static_cast<float>(std::sin(2 * kPi * i / frames));
        Stance st;
        st.arm_left = 4 + 3 * s;
        st.arm_right = -20 - 2 * s;
        st.torso = 1 + s;
        st.bob = 0.3f * s;
        poses.push_back(FigurePose(kit, name + std::to_string(i + 1), st));
    }
    return poses;
}

// Common neutral stance: pain blends back to it, while death and jump set out from it.
Stance Standing() {
    Stance s;
    s.arm_right = -20;
    return s;
}

void BuildPlayer(SampleOutput& out) {
    const ModelKit kit = FigureKit(kPlayerLook);
    Stance pain = Standing();
    pain.torso = -14;
    pain.head = -10;
    pain.arm_left = 20;
    Stance dead;
    dead.fall = -90;
    dead.arm_left = -150;
    dead.arm_right = -160;
    dead.leg_left = 8;
    dead.leg_right = -6;
    Stance aim = Standing();
    aim.arm_right = -80;
    Stance recoil = aim;
    recoil.arm_right = -95;
    recoil.torso = -4;
    Stance tucked = Standing();
    tucked.leg_left = -40;
    tucked.leg_right = -25;
    tucked.arm_left = -30;
    tucked.bob = 6;

    std::vector<KitPose> poses = FigureStride(kit, "walk", 6, 22);
    poses = Concat(poses, FigureStride(kit, "run", 6, 38));
    poses = Concat(poses, Idle(kit, "stand", 5));
    // Pain starts at the hit and eases back to standing; attack likewise starts at the recoil and
    // settles into the aim.
    poses = Concat(poses, Blend(kit, "pain", 4, pain, Standing()));
    poses = Concat(poses, Blend(kit, "death", 6, Standing(), dead));
    poses = Concat(poses, Blend(kit, "attack", 4, recoil, aim));
    poses = Concat(poses, Blend(kit, "jump", 3, Standing(), tucked));
    K1Model model = BuildKitModel(kit, poses);
    // The eye is set on the finished model and must be in place before PackModel turns it into
    // bytes.
    model.eye = {0, 0, 22};
    PackModel(out, "progs/player.mdl", model);
    PackModel(out, "progs/h_player.mdl", BuildKitModel(FigureHeadKit(kPlayerLook), {RestPose("head")}));
}

void BuildSoldier(SampleOutput& out) {
    const ModelKit kit = FigureKit(kSoldierLook);
    Stance aim = Standing();
    aim.arm_right = -85;
    aim.arm_left = -60;
    Stance kick = aim;
    kick.arm_right = -100;
    kick.torso = -6;
    Stance pain = Standing();
    pain.torso = -18;
    pain.head = -12;
    Stance back;
    back.fall = -90;
    back.arm_left = -140;
    back.arm_right = -170;
    Stance face;
    face.fall = 90;
    face.arm_left = -170;
    face.arm_right = -150;
    face.leg_left = 10;
    Stance kneel = Standing();
    kneel.crouch = 6;
    kneel.torso = 30;
    kneel.leg_left = -50;
    kneel.leg_right = 20;

    std::vector<KitPose> poses = Idle(kit, "stand", 8);
    std::vector<KitPose> walk;
    // The same stride is stored three times, renamed to run on as walk1 to walk24: cycle 2 with i
    // = 7 gives 2 * 8 + 7 + 1 = 24.
    for (int cycle = 0; cycle < 3; ++cycle) {
        std::vector<KitPose> stride = FigureStride(kit, "walk", 8, 18);
        for (int i = 0; i < 8; ++i)
            stride[static_cast<std::size_t>(i)].name = "walk" + std::to_string(cycle * 8 + i + 1);
        walk = Concat(walk, stride);
    }
    poses = Concat(poses, walk);
    poses = Concat(poses, Concat(Blend(kit, "attack", 5, aim, kick), Blend(kit, "attackb", 4, kick, aim)));
    // Index 37 is where attackb starts, after 8 stand, 24 walk and 5 attack frames; its four
    // frames become attack6 to attack9. Changing those counts or their order means changing 37 as
    // well.
    for (int i = 0; i < 4; ++i)
        poses[static_cast<std::size_t>(37 + i)].name = "attack" + std::to_string(6 + i);
    poses = Concat(poses, Blend(kit, "pain", 6, pain, Standing()));
    poses = Concat(poses, Blend(kit, "death", 10, Standing(), back));
    // Two blends make one death: six frames down to the knees and ten on to the face, with kneel
    // as both the sixth and the seventh. The loop below renames all 16, so the name deathc does
    // not reach the model.
    std::vector<KitPose> fall =
        Concat(Blend(kit, "deathb", 6, Standing(), kneel), Blend(kit, "deathc", 10, kneel, face));
    for (int i = 0; i < 16; ++i) fall[static_cast<std::size_t>(i)].name = "deathb" + std::to_string(i + 1);
    poses = Concat(poses, fall);
    poses = Concat(poses, FigureStride(kit, "run", 8, 36));
    K1Model model = BuildKitModel(kit, poses);
    model.eye = {0, 0, 22};
    PackModel(out, "progs/soldier.mdl", model);
    PackModel(out, "progs/h_soldier.mdl", BuildKitModel(FigureHeadKit(kSoldierLook), {RestPose("head")}));
}

// Lumps of flesh that fly when a body bursts.
void BuildGibs(SampleOutput& out) {
    const ModelVec sizes[3] = {{4, 3, 3}, {7, 1.5f, 1.5f}, {2, 2, 2}};
    for (int i = 0; i < 3; ++i) {
        ModelKit kit;
        // The longest side, half size 7, takes 2 * 7 * 2 = 28 texels and fits the width of 32; a
        // half size above 8 would be clamped and its texels stretched.
        kit.skin_width = 32;
        kit.texels_per_unit = 2;
        kit.add_part({0, 0, 0});
        kit.box(0, {0, 0, 0}, sizes[i], Paint{kRed, 6});
        // Centred on the end of the long lump, so it spans x = 5.5 to 8.5 and sticks out 1.5 past
        // the flesh.
        if (i == 1) kit.box(0, {sizes[i].x, 0, 0}, {1.5f, 2, 2}, Paint{kSand, 12});  // a knuckle of bone
        K1Model model = BuildKitModel(kit, {RestPose("gib")});
        model.flags = kK1Gib;
        PackModel(out, "progs/gib" + std::to_string(i + 1) + ".mdl", model);
    }
}

void BuildPeople(SampleOutput& out) {
    BuildPlayer(out);
    BuildSoldier(out);
    BuildGibs(out);
}
const SampleRegistration registered{50, "people", BuildPeople};

}  // namespace
