// Builds the sample's alias models from boxes: each box belongs to a part that swings about
// its own pivot, frame by frame, and each face of each box gets its own painted patch of the
// skin (so no vertex is shared across a colour seam).
#pragma once

#include "game/canvas.h"
#include "writers/k1_model.h"

#include <functional>
#include <string>
#include <vector>

// How a face patch is painted: the ramp row and its middle shade; the rest is mottle and
// shading. A fullbright colour (224 and up) paints the patch flat in that colour.
struct Paint {
    int row = 0;
    int shade = 8;
    int fullbright = 0;  // non-zero: this colour, unlit
    // Extra marks drawn over the patch of the face that looks along +x (eyes, a visor).
    std::function<void(Canvas&, int x, int y, int w, int h)> front;
};

struct KitBox {
    ModelVec centre;
    ModelVec half;  // half sizes
    int part = 0;
    Paint paint;
};

// One part's pose in a frame: a size factor, a turn about the y axis (pitch: positive tips +x
// downwards) and a turn about the x axis (roll), in degrees, all about the part's pivot; then
// a shift. A size of 0 hides the part (it shrinks to its pivot).
struct PartPose {
    float pitch = 0;
    float roll = 0;
    ModelVec shift;
    float size = 1;
};

// The whole model's pose in a frame: each part's pose, then a turn of everything about the y
// axis through `pivot` (a fall) and a shift.
struct KitPose {
    std::string name;
    std::vector<PartPose> parts;  // by part number; missing parts keep their rest pose
    float body_pitch = 0;
    ModelVec body_pivot;
    ModelVec body_shift;
};

struct ModelKit {
    std::vector<KitBox> boxes;
    std::vector<ModelVec> pivots;  // by part number
    int skin_width = 128;
    float texels_per_unit = 1.5f;

    int add_part(ModelVec pivot) {
        pivots.push_back(pivot);
        return static_cast<int>(pivots.size()) - 1;
    }
    void box(int part, ModelVec centre, ModelVec half, Paint paint) {
        boxes.push_back({centre, half, part, std::move(paint)});
    }
};

// A K1 model of the kit: one single frame per pose, and a skin painted from the boxes' paints;
// each entry of `skin_variants` adds a skin painted with another paint for every box.
K1Model BuildKitModel(const ModelKit& kit, const std::vector<KitPose>& poses,
                      const std::vector<std::vector<Paint>>& skin_variants = {});

// A pose that names every part at rest.
KitPose RestPose(const std::string& name);
