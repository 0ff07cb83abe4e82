// The seven weapons: the model held in view ("progs/v_*.mdl": 0 idle, 1-5 shot1-5, the muzzle
// flash showing in shot1) and the model lying on the ground to pick up ("progs/g_*.mdl").
#include "game/content.h"
#include "game/model_kit.h"
#include "game/ramps.h"

#include <string>

namespace {

enum WeaponPart : int { kGun, kFlash };

struct WeaponShape {
    const char* name;
    float length;  // of the barrel
    float bore;    // half thickness of the barrel
    int barrels;   // side by side
    int metal_row;
    bool drum;  // a drum or coil behind the barrel
    int flash_colour;
};

constexpr WeaponShape kWeapons[7] = {
    {"shotgun", 18, 1.0f, 1, kGrey, false, kFireBright},
    {"sshotgun", 16, 1.0f, 2, kGrey, false, kFireBright},
    {"nailgun", 16, 1.2f, 1, kIce, true, kFireBright},
    {"snailgun", 18, 1.0f, 4, kIce, true, kFireBright},
    {"grenades", 12, 2.2f, 1, kGreen, false, kFireBright},
    {"rockets", 22, 2.6f, 1, kOlive, false, kFireBright},
    {"lightning", 14, 1.6f, 1, kBlue, true, kSparkWhite},
};

// The gun along +x from the grip at the origin; the flash at the muzzle.
ModelKit WeaponKit(const WeaponShape& w) {
    ModelKit kit;
    kit.skin_width = 64;
    kit.texels_per_unit = 2;
    kit.add_part({0, 0, 0});
    kit.add_part({w.length + 4, 0, 0});
    const float spacing = w.bore * 2.2f;
    for (int i = 0; i < w.barrels; ++i) {
        const float y = (static_cast<float>(i) - static_cast<float>(w.barrels - 1) / 2) * spacing;
        kit.box(kGun, {w.length / 2 + 4, y, 0}, {w.length / 2, w.bore, w.bore}, Paint{w.metal_row, 10});
    }
    kit.box(kGun, {1, 0, -1}, {4, 2.5f, 2.5f}, Paint{w.metal_row, 6});  // receiver
    kit.box(kGun, {-4, 0, -2.5f}, {4, 1.8f, 2.5f}, Paint{kRust, 7});    // stock
    if (w.drum) kit.box(kGun, {5, 0, -3.5f}, {2.5f, 2.2f, 2.2f}, Paint{w.metal_row, 4});
    kit.box(kFlash, {w.length + 6, 0, 0}, {2, 2.5f, 2.5f}, Paint{0, 0, w.flash_colour});
    return kit;
}

KitPose WeaponPose(const std::string& name, float kick, float lift, bool flash, ModelVec place) {
    KitPose pose = RestPose(name);
    pose.parts.resize(2);
    pose.parts[kGun].pitch = -lift;
    pose.parts[kGun].shift = {place.x - kick, place.y, place.z};
    pose.parts[kFlash].pitch = -lift;
    pose.parts[kFlash].shift = {place.x - kick, place.y, place.z};
    pose.parts[kFlash].size = flash ? 1.0f : 0.0f;
    return pose;
}

void BuildWeapons(SampleOutput& out) {
    // In view the gun sits below and right of the eye.
    const ModelVec held{6, -5, -8};
    for (const WeaponShape& w : kWeapons) {
        const ModelKit kit = WeaponKit(w);
        std::vector<KitPose> poses = {WeaponPose("idle", 0, 0, false, held)};
        const float kicks[5] = {3.0f, 2.2f, 1.4f, 0.7f, 0.2f};
        for (int i = 0; i < 5; ++i)
            poses.push_back(WeaponPose("shot" + std::to_string(i + 1), kicks[i], kicks[i] * 2, i == 0, held));
        out.pack(std::string("progs/v_") + w.name + ".mdl", K1ModelBytes(BuildKitModel(kit, poses)));

        // On the ground the gun lies level, a hand above the floor, turning about its middle.
        K1Model ground = BuildKitModel(kit, {WeaponPose("ground", 0, 0, false, {-w.length / 2, 0, 12})});
        ground.flags = kK1Rotate;
        out.pack(std::string("progs/g_") + w.name + ".mdl", K1ModelBytes(ground));
    }
}
const SampleRegistration registered{52, "weapons", BuildWeapons};

}  // namespace
