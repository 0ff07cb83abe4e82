// Drawing of sprite entities: one textured quad facing the view (or kept in the orientation of
// the entity's angles), scaled about the entity's origin.
#pragma once

struct clentity_t;
struct mspriteframe_t;

// The image of the entity's sprite at the client's time (frame taken modulo the frame count).
const mspriteframe_t* R_PickSpriteFrame(const clentity_t* entity);
// Draws one sprite entity; an EngineClass::FadedOut entity is not drawn.
void R_DrawSpriteEntity(clentity_t* entity);
