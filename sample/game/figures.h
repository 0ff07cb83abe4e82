// The people of the sample game (the player and the monster), built with the model kit:
// a torso with head, arms and legs, posed from a few stance numbers per frame.
#pragma once

#include "game/model_kit.h"

#include <string>
#include <vector>

enum FigurePart : int { kTorso, kHead, kArmLeft, kArmRight, kLegLeft, kLegRight, kFigureParts };

struct FigureLook {
    int shirt_row, shirt_shade;
    int pants_row, pants_shade;
    int skin_row;    // face and hands
    int gear_row;    // helmet, belt, boots and the gun
    float bulk = 1;  // widens the torso and limbs
};

// Angles in degrees; negative leg or arm angles swing the limb forward.
struct Stance {
    float leg_left = 0, leg_right = 0;
    float arm_left = 0, arm_right = 0;
    float torso = 0;  // leans the upper body (and head and arms) forward when positive
    float head = 0;
    float fall = 0;    // turns the whole figure about its feet: -90 lies on its back, 90 on its face
    float bob = 0;     // lifts the figure
    float crouch = 0;  // lowers the upper body
};

ModelKit FigureKit(const FigureLook& look);
KitPose FigurePose(const ModelKit& kit, const std::string& name, const Stance& stance);
// The frames of a stride of `frames` frames whose feet come down at frames 1 and 1 + frames/2.
std::vector<KitPose> FigureStride(const ModelKit& kit, const std::string& name, int frames, float swing);
// A head on its own, as thrown from a gibbed figure: the head box resting on the ground.
ModelKit FigureHeadKit(const FigureLook& look);
