// The things to pick up: armour, health, ammunition, keys, the backpack and the quad damage.
// One spinning frame each; armour, health, ammunition and keys have a skin per kind.
#include "game/content.h"
#include "game/model_kit.h"
#include "game/ramps.h"

#include <string>

namespace {

// Each inner list of `variants` describes one further skin, with one Paint per box in the order
// the boxes were added. Adding, removing or reordering a box therefore means changing each variant
// list of that model too.
K1Model Spinning(const ModelKit& kit, const std::vector<std::vector<Paint>>& variants = {}) {
    K1Model model = BuildKitModel(kit, {RestPose("item")}, variants);
    model.flags = kK1Rotate;
    return model;
}

// Gives the kit its single part, number 0, which the box calls below all attach to.
ModelKit NewKit(int skin_width) {
    ModelKit kit;
    kit.skin_width = skin_width;
    kit.texels_per_unit = 2;
    kit.add_part({0, 0, 0});
    return kit;
}

void BuildArmour(SampleOutput& out) {
    ModelKit kit = NewKit(64);
    // The pieces overlap so that no gaps show: the vest ends at z 24 and the collar starts at
    // 23.5, while the shoulders reach in to y 9 against the vest's side at 10.
    kit.box(0, {0, 0, 14}, {3, 10, 10}, Paint{kGreen, 8});    // vest
    kit.box(0, {0, 0, 25}, {3, 5, 1.5f}, Paint{kGreen, 10});  // collar
    kit.box(0, {0, 11, 20}, {3, 2, 4}, Paint{kGreen, 7});     // shoulders
    kit.box(0, {0, -11, 20}, {3, 2, 4}, Paint{kGreen, 7});
    std::vector<std::vector<Paint>> variants;
    for (int row : {kAmber, kRed})
        variants.push_back({Paint{row, 8}, Paint{row, 10}, Paint{row, 7}, Paint{row, 7}});
    out.pack("progs/armor.mdl", K1ModelBytes(Spinning(kit, variants)));
}

void BuildHealth(SampleOutput& out) {
    ModelKit kit = NewKit(64);
    // Sized from the face it is given, with a margin of two texels: on a 32 x 24 face the upright
    // bar starts 15 across and is 20 tall, and the level bar starts 11 down and is 28 wide.
    auto cross = [](Canvas& c, int x, int y, int w, int h) {
        c.fill(x + w / 2 - 1, y + 2, 2, h - 4, kPureRed);
        c.fill(x + 2, y + h / 2 - 1, w - 4, 2, kPureRed);
    };
    Paint box{kGrey, 13, 0, cross};
    kit.box(0, {0, 0, 6}, {8, 8, 6}, box);
    kit.box(0, {0, 0, 13}, {3, 6, 1}, Paint{kGrey, 6});  // handle
    Paint large{kSand, 13, 0, cross};
    out.pack("progs/health.mdl", K1ModelBytes(Spinning(kit, {{large, Paint{kRust, 6}}})));
}

void BuildAmmo(SampleOutput& out) {
    ModelKit kit = NewKit(64);
    kit.box(0, {0, 0, 6}, {8, 10, 6}, Paint{kRust, 7});
    // The lid stands out half a unit all round and its underside, at z 11.7, sinks below the box's
    // top at 12.
    kit.box(0, {0, 0, 12.5f}, {8.5f, 10.5f, 0.8f}, Paint{kRust, 10});
    std::vector<std::vector<Paint>> variants;
    for (int row : {kGrey, kGreen, kBlue}) variants.push_back({Paint{row, 7}, Paint{row, 10}});
    out.pack("progs/ammo.mdl", K1ModelBytes(Spinning(kit, variants)));
}

void BuildKey(SampleOutput& out) {
    ModelKit kit = NewKit(32);
    kit.box(0, {0, 0, 26}, {1, 4, 4}, Paint{kIce, 12});  // bow
    kit.box(0, {0, 0, 14}, {1, 1, 8}, Paint{kIce, 11});  // shank
    // The two teeth begin at y 1, the side of the shank, and cover z 7 to 9 and 10 to 12, leaving
    // a notch of one unit between them.
    kit.box(0, {0, 2.5f, 8}, {1, 1.5f, 1}, Paint{kIce, 11});
    kit.box(0, {0, 2.5f, 11}, {1, 1.5f, 1}, Paint{kIce, 11});
    out.pack("progs/key.mdl", K1ModelBytes(Spinning(kit, {{Paint{kAmber, 13}, Paint{kAmber, 12},
                                                           Paint{kAmber, 12}, Paint{kAmber, 12}}})));
}

void BuildBackpack(SampleOutput& out) {
    ModelKit kit = NewKit(64);
    kit.box(0, {0, 0, 8}, {5, 8, 8}, Paint{kOlive, 7});
    // Spans x 4 to 7 while the pack's front is at 5, so the pocket is sunk in by one unit and
    // sticks out by two.
    kit.box(0, {5.5f, 0, 6}, {1.5f, 6, 4}, Paint{kOlive, 5});  // pocket
    kit.box(0, {0, 0, 16.5f}, {4, 7, 1}, Paint{kRust, 6});     // flap
    out.pack("progs/backpack.mdl", K1ModelBytes(Spinning(kit)));
}

void BuildQuad(SampleOutput& out) {
    ModelKit kit = NewKit(64);
    kit.box(0, {0, 0, 16}, {7, 7, 7}, Paint{kViolet, 9});
    // The cube reaches 7 units from its centre and the bands 8, so they show one unit proud on the
    // four sides; at only 3 units up and down they stay inside the top and bottom.
    kit.box(0, {0, 0, 16}, {8, 3, 3}, Paint{0, 0, 253});  // glowing bands
    kit.box(0, {0, 0, 16}, {3, 8, 3}, Paint{0, 0, 253});
    out.pack("progs/quaddama.mdl", K1ModelBytes(Spinning(kit)));
}

void BuildItems(SampleOutput& out) {
    BuildArmour(out);
    BuildHealth(out);
    BuildAmmo(out);
    BuildKey(out);
    BuildBackpack(out);
    BuildQuad(out);
}
const SampleRegistration registered{54, "items", BuildItems};

}  // namespace
