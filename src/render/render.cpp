/*
 * Holds the shared frame records and appends entities to a list capped at MAX_VISEDICTS.
 */
#include "render/render.h"

refdef_t r_refdef;
frame_state_t r_frame;
visible_entities_t r_visibleents;

bool R_AddVisibleEntity(clentity_t* entity) {
    if (r_visibleents.count >= MAX_VISEDICTS) return false;
    r_visibleents.list[r_visibleents.count++] = entity;
    return true;
}
