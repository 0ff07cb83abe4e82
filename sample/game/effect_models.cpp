// Projectiles, beams, flames, grass and the invisible carriers of engine effects.
#include "game/content.h"
#include "game/model_kit.h"
#include "game/ramps.h"

#include <cmath>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

// All parts pivot at the origin. Boxes name their part by index, so parts must cover the highest
// index used.
ModelKit NewKit(int skin_width, int parts = 1) {
    ModelKit kit;
    kit.skin_width = skin_width;
    kit.texels_per_unit = 2;
    for (int i = 0; i < parts; ++i) kit.add_part({0, 0, 0});
    return kit;
}

void PackKit(SampleOutput& out, const std::string& path, const ModelKit& kit, std::int32_t flags = 0) {
    // One rest pose makes a still model; anything that moves is built from its own list of poses
    // instead.
    K1Model model = BuildKitModel(kit, {RestPose("base")});
    model.flags = flags;
    out.pack(path, K1ModelBytes(model));
}

// A tiny triangle that shows nothing and only carries an entity's effects.
K1Model Carrier() {
    K1Model m;
    // The 64 skin bytes are 8 by 8 texels, and the three texture coordinates pair with the three
    // vertices of the frame. The sides along x and y are a quarter unit long.
    m.skin_width = 8;
    m.skin_height = 8;
    m.skins.push_back({{std::vector<std::uint8_t>(64, 0)}});
    m.texcoords = {{false, 1, 1}, {false, 5, 1}, {false, 1, 5}};
    m.triangles = {{true, {0, 2, 1}}};
    m.frames.push_back(K1SingleFrame("carrier", {{0, 0, 0.2f}, {0.25f, 0, 0.2f}, {0, 0.25f, 0.2f}}));
    m.sync = K1Sync::Random;
    return m;
}

void BuildProjectiles(SampleOutput& out) {
    ModelKit rocket = NewKit(64);
    // A box is given by its centre and half-size, so the body runs from -7 to 7 along x. The nose
    // starts at 6.5 and the tail ends at -6.5, and these overlaps leave no gap at the joints.
    rocket.box(0, {0, 0, 0}, {7, 1.6f, 1.6f}, Paint{kOlive, 8});
    rocket.box(0, {8, 0, 0}, {1.5f, 1.2f, 1.2f}, Paint{kRed, 10});
    rocket.box(0, {-7.5f, 0, 0}, {1, 1.3f, 1.3f}, Paint{0, 0, kFireBright});
    PackKit(out, "progs/missile.mdl", rocket, kK1Rocket);

    ModelKit grenade = NewKit(32);
    grenade.box(0, {0, 0, 0}, {3, 2.5f, 2.5f}, Paint{kGreen, 6});
    grenade.box(0, {3.5f, 0, 0}, {0.8f, 1, 1}, Paint{kGrey, 10});
    PackKit(out, "progs/grenade.mdl", grenade, kK1Grenade);

    // Both names get the same geometry and paint.
    for (const char* name : {"progs/spike.mdl", "progs/s_spike.mdl"}) {
        ModelKit nail = NewKit(16);
        nail.box(0, {0, 0, 0}, {3, 0.4f, 0.4f}, Paint{kGrey, 12});
        PackKit(out, name, nail);
    }
    ModelKit laser = NewKit(16);
    laser.box(0, {0, 0, 0}, {6, 0.6f, 0.6f}, Paint{0, 0, kPureRed});
    PackKit(out, "progs/laser.mdl", laser, kK1Tracer2);
}

// Beam segments: 30 units along +x, which the client lays end to end from the source.
void BuildBeams(SampleOutput& out) {
    const struct {
        const char* path;
        int colour;
        float jag;
    } beams[] = {{"progs/bolt.mdl", kSparkWhite, 2.5f},
                 {"progs/bolt2.mdl", kSparkBlue, 3.5f},
                 {"progs/bolt3.mdl", 233, 4.5f},
                 {"progs/beam.mdl", kPureRed, 0},
                 {"progs/star2.mdl", kPureYellow, 1.5f}};
    for (const auto& b : beams) {
        ModelKit kit = NewKit(16);
        for (int i = 0; i < 5; ++i) {
            // Bends the beam by a fixed zigzag, the same in every build. For a jag of 2.5, segment
            // 1 sits at about y 2.16 and z -0.32; a jag of 0 gives a straight beam.
            const float y = b.jag * static_cast<float>(std::sin(i * 2.1)),
                        z = b.jag * static_cast<float>(std::cos(i * 1.7));
            // Centres lie 6 apart at 3, 9, 15, 21 and 27. The half-length of 3.2 makes neighbours
            // overlap by 0.4, so bent segments still look joined, and the whole runs from -0.2 to
            // 30.2.
            kit.box(0, {3.0f + 6.0f * static_cast<float>(i), y, z}, {3.2f, 0.5f, 0.5f},
                    Paint{0, 0, b.colour});
        }
        PackKit(out, b.path, kit);
    }
}

// A flame: a frame group of six flickering poses, drawn at full light.
K1Model Flame(float height, int skin_width) {
    // Three stacked boxes narrow towards the tip and overlap in height. For a height of 14 they
    // cover 0 to 7, 4.9 to 10.5 and 9.8 to 14.
    ModelKit kit = NewKit(skin_width, 3);
    kit.box(0, {0, 0, height * 0.25f}, {height * 0.22f, height * 0.22f, height * 0.25f}, Paint{0, 0, 227});
    kit.box(1, {0, 0, height * 0.55f}, {height * 0.15f, height * 0.15f, height * 0.2f}, Paint{0, 0, 229});
    kit.box(2, {0, 0, height * 0.85f}, {height * 0.07f, height * 0.07f, height * 0.15f}, Paint{0, 0, 231});
    std::vector<KitPose> poses;
    for (int i = 0; i < 6; ++i) {
        KitPose p = RestPose("flame" + std::to_string(i + 1));
        // One entry for each of the kit's three parts, needed before the loop indexes them.
        p.parts.resize(3);
        for (int k = 0; k < 3; ++k) {
            // The factor k holds the base still and moves the tip most: at height 14 the tip
            // shifts by up to 1.12 on each axis. Adding k to the angle keeps the parts out of step
            // with each other.
            p.parts[k].shift = {static_cast<float>(std::sin(i * 1.3 + k)) * height * 0.04f * k,
                                static_cast<float>(std::cos(i * 0.9 + k)) * height * 0.04f * k, 0};
            p.parts[k].roll = static_cast<float>(std::sin(i * 2.0 + k)) * 6.0f * k;
        }
        poses.push_back(p);
    }
    K1Model model = BuildKitModel(kit, poses);
    K1Frame group;
    group.group = true;
    for (int i = 0; i < 6; ++i) {
        // The kit gives one frame per pose; their poses are gathered here, in order, into a single
        // group.
        group.poses.push_back(model.frames[static_cast<std::size_t>(i)].poses[0]);
        // Intervals are end times counted from the start of the group, not durations: 0.1, 0.2 and
        // so on to 0.6, which shows each pose for a tenth of a second.
        group.intervals.push_back(0.1f * static_cast<float>(i + 1));
    }
    // The group replaces the six frames, so an entity left on frame 0 flickers without game logic
    // stepping it.
    model.frames = {group};
    // Random sync starts each flame at its own point in the cycle, so neighbours don't flicker
    // together.
    model.sync = K1Sync::Random;
    return model;
}

// Tufts of grass that the renderer scatters over grassy surfaces: crossed blades, swaying.
void BuildGrass(SampleOutput& out) {
    ModelKit kit = NewKit(32, 2);
    kit.pivots = {{0, 0, 0}, {0, 0, 0}};
    // Each blade spans z 0 to 8 with its pivot at the root, so swaying moves the tip and leaves
    // the root in place.
    kit.box(0, {0, 0, 4}, {0.3f, 3, 4}, Paint{kGreen, 9});
    kit.box(1, {0, 0, 4}, {3, 0.3f, 4}, Paint{kGreen, 7});
    std::vector<KitPose> poses;
    for (int i = 0; i < 4; ++i) {
        KitPose p = RestPose("sway" + std::to_string(i + 1));
        p.parts.resize(2);
        // The four poses give 0, 8, 0 and -8, so the sway returns smoothly from the last to the
        // first.
        const float a = static_cast<float>(std::sin(i * kPi / 2)) * 8;
        // Each blade leans across its thin side: the first is thin along x and pitches, the second
        // is thin along y and rolls.
        p.parts[0].pitch = a;
        p.parts[1].roll = a;
        poses.push_back(p);
    }
    out.pack("textures/grass.mdl", K1ModelBytes(BuildKitModel(kit, poses)));
}

void BuildEffectModels(SampleOutput& out) {
    BuildProjectiles(out);
    BuildBeams(out);
    out.pack("progs/flame.mdl", K1ModelBytes(Flame(14, 32)));
    out.pack("progs/flame2.mdl", K1ModelBytes(Flame(32, 64)));
    BuildGrass(out);
    // Carriers: the effect table and the engine's own entity behaviours dress these up.
    for (const char* name : {"fx_lux", "fx_xlux", "fx_infocam", "fx_fm", "fx_glow", "fx_glare",
                             "fx_laserbeam", "fx_sparkshower", "fire", "fire2"})
        out.pack(std::string("progs/") + name + ".mdl", K1ModelBytes(Carrier()));
}
// Constructing this object at program start registers the builder; nothing here calls it directly.
const SampleRegistration registered{56, "effect models", BuildEffectModels};

}  // namespace
