/*
 * Draws a sprite entity as a single blended quad in the entity's own space. R_PickSpriteFrame
 * chooses the image, the view's or the entity's axes span the corners, and the matrix moves and
 * scales them. The model's effects and corona are handled first, so they appear even for an entity
 * that then draws no quad.
 */
#include "render/r_sprite.h"

#include "assets/model.h"
#include "assets/sprite.h"
#include "client/client.h"
#include "render/batch.h"
#include "render/gl_state.h"
#include "render/r_alias.h"
#include "render/r_flares.h"
#include "render/r_frame.h"
#include "render/r_textures.h"
#include "render/render.h"

#include <GL/gl.h>

namespace {

constexpr float kClearLine = 0.9999f;  // a trace fraction this high sees the entity

}  // namespace

const mspriteframe_t* R_PickSpriteFrame(const clentity_t* entity) {
    if (!entity->model) return nullptr;
    // The cached data is taken to be a sprite without a check of the model's type, so callers must
    // pass sprite entities.
    const auto* sprite = static_cast<const msprite_t*>(entity->model->cache.data);
    // The entity's syncbase shifts the clock, so that equal sprites need not animate in step.
    return Mod_SpriteFrameAt(sprite, entity->frame, entity->syncbase + cl.time);
}

void R_DrawSpriteEntity(clentity_t* entity) {
    modelslot_t* model = entity->model;
    if (!model) return;
    if (model->effect != ModelEffect::None && alias_hooks.model_effects) alias_hooks.model_effects(entity);
    if (model->corona) Flare_AddWhite(entity->origin, static_cast<float>(model->corona), 0, 50);
    if (entity->engine_class == EngineClass::FadedOut) return;

    const mspriteframe_t* frame = R_PickSpriteFrame(entity);
    if (!frame) return;
    const auto* sprite = static_cast<const msprite_t*>(model->cache.data);
    Vec3 up = r_frame.up, right = r_frame.right;
    if (sprite->type == static_cast<int>(SpriteOrientation::Oriented)) {
        Vec3 forward;
        Math_AnglesToVectors(entity->angles, &forward, &right, &up);
    }

    // A sprite's clear texels are kept out by blending.
    GlState state;
    state.DepthWrite(false).Enable(GL_BLEND);
    // NoDepthSeen ignores depth just while the trace from entity to eye is practically unblocked;
    // NoDepth does so without a trace.
    const bool over_all = entity->engine_class == EngineClass::NoDepth ||
                          (entity->engine_class == EngineClass::NoDepthSeen &&
                           R_TraceFraction(entity->origin, r_frame.origin) > kClearLine);
    if (over_all) state.Disable(GL_DEPTH_TEST);

    // Scaled about its own origin, so that a scaled sprite stays where it stands.
    glPushMatrix();
    glTranslatef(entity->origin.x, entity->origin.y, entity->origin.z);
    glScalef(entity->scale, entity->scale, entity->scale);
    // Modulating lets the entity's alpha in the batch colour fade the texture.
    state.TexEnv(GL_MODULATE);
    GL_Bind(frame->gl_texturenum);
    const Vec3 corners[4] = {
        up * frame->down + right * frame->left,
        up * frame->up + right * frame->left,
        up * frame->up + right * frame->right,
        up * frame->down + right * frame->right,
    };
    static constexpr float kCornerCoords[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    Batch_Begin(BatchPrimitive::Quads, BATCH_TEXCOORD | BATCH_COLOUR);
    Batch_Colour(1, 1, 1, entity->alpha);
    for (int i = 0; i < 4; ++i) {
        Batch_TexCoord(kCornerCoords[i][0], kCornerCoords[i][1]);
        Batch_Vertex(corners[i].x, corners[i].y, corners[i].z);
    }
    Batch_End();
    // The corners are relative to the entity, so they must be sent before its matrix is popped.
    Batch_Flush();
    glPopMatrix();
    glColor4f(1, 1, 1, 1);
}
