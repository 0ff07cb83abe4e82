/*
 * Renders one frame of the 3-D view. R_RenderView resets and clears the frame, runs
 * R_DrawScenePass, then the mirror if the pass left one marked, the weapon model and the
 * full-screen blends. The scene pass derives the view from r_refdef into r_frame, which the steps
 * after it read: frustum, projection, visible leafs, world, entities, particles and flares.
 * Entities are drawn in two sorted halves around the liquid surfaces, with `drawn` keeping one
 * from being drawn twice. Console variables steer most steps, and some are written back here.
 */
#include "render/r_frame.h"

#include "assets/collision.h"
#include "assets/model.h"
#include "assets/terrain.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/error.h"
#include "net/protocol.h"
#include "os/clock.h"
#include "platform/vid.h"
#include "render/batch.h"
#include "render/gl_state.h"
#include "render/particles/fx_pool.h"
#include "render/particles/sparks.h"
#include "render/r_alias.h"
#include "render/r_flares.h"
#include "render/r_k2k3.h"
#include "render/r_light.h"
#include "render/r_mirror.h"
#include "render/r_setup.h"
#include "render/r_sprite.h"
#include "render/r_surface.h"
#include "render/r_terrain.h"
#include "render/render.h"
#include "ui/screen.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

render_frame_hooks_t render_frame_hooks;
// Red, green, blue and alpha of the full-screen tint that DrawViewPolygons lays over the view; an
// alpha of 0 skips it.
float r_view_blend[4];

namespace {

constexpr float kBlendQuadExtent = 100;
constexpr float kBlendQuadDistance = 10;
// Zone fog: a colour moves a hundredth of the speed per pass, start and end the whole speed;
// they arrive within five such colour steps and two distance steps.
constexpr float kZoneColourStep = 0.01f;
constexpr float kZoneColourNear = 0.05f;
constexpr float kZoneDistanceNear = 2;

const float kLavaFog[4] = {1.0f, 0.314f, 0.0f, 0.5f};
const float kSlimeFog[4] = {0.039f, 0.738f, 0.333f, 0.5f};
const float kWaterFog[4] = {0.439f, 0.284f, 0.0088f, 0.5f};

// The frustum planes as plane records, for the box test.
mplane_t frustum_planes[4];

struct entity_order_t {
    clentity_t* entity;
    float distance;
    int index;
};
entity_order_t order_scratch[MAX_VISEDICTS];

// Splits the entities by the leaf contents that R_DrawScenePass stored: side 0 takes those in
// empty space, side 1 the rest. A nonzero r_wateralpha lets all through, so the first of the two
// list calls draws both halves and the second finds them already drawn.
bool Qualifies(const clentity_t* entity, int other_side) {
    if (r_wateralpha.value) return true;
    const bool in_open = entity->leaf_contents == CONTENTS_EMPTY;
    return other_side ? !in_open : in_open;
}

clentity_t* ViewEntity() {
    if (cl.viewentity < 0 || cl.viewentity >= MAX_EDICTS) return nullptr;
    return &cl_entities[cl.viewentity];
}

// A quad facing the viewer, 100 units to each side. At distance 10 it covers about 84 degrees
// either way from the view axis, which is ample for a normal field of view.
void BlendQuad(float x) {
    Batch_Vertex(x, kBlendQuadExtent, kBlendQuadExtent);
    Batch_Vertex(x, -kBlendQuadExtent, kBlendQuadExtent);
    Batch_Vertex(x, -kBlendQuadExtent, -kBlendQuadExtent);
    Batch_Vertex(x, kBlendQuadExtent, -kBlendQuadExtent);
}

// The full-screen blend and brightness polygons.
void DrawViewPolygons() {
    if (brightness.value == 1 && !r_view_blend[3]) return;
    GlState state;
    state.Disable(GL_DEPTH_TEST).Disable(GL_TEXTURE_2D).Enable(GL_BLEND);
    state.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_MODELVIEW);
    // The polygons are placed relative to the eye, so the world matrix is replaced by the bare
    // axis change; the view's angles and position play no part.
    glLoadIdentity();
    glRotatef(-90, 1, 0, 0);  // x points forward
    glRotatef(90, 0, 0, 1);
    if (r_view_blend[3]) {
        Batch_Begin(BatchPrimitive::Quads, BATCH_COLOUR);
        Batch_Colour(r_view_blend[0], r_view_blend[1], r_view_blend[2], r_view_blend[3]);
        BlendQuad(kBlendQuadDistance);
        Batch_End();
        Batch_Flush();
    }
    if (brightness.value != 1) {
        if (brightness.value < kMinBrightness) brightness.value = kMinBrightness;
        if (brightness.value >= 1) {
            brightness.value = 1;
        } else {
            // With white as source colour, each quad multiplies the picture by 2 - alpha, so a
            // lower brightness value gives a brighter view. An alpha of 0.8 gives 1.2 per quad and
            // 1.44 for the two.
            state.BlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
            Batch_Begin(BatchPrimitive::Quads, BATCH_COLOUR);
            Batch_Colour(1, 1, 1, dbrightness.value + brightness.value);
            BlendQuad(kBlendQuadDistance);
            BlendQuad(kBlendQuadDistance + 1);
            Batch_End();
        }
    }
}

// Sets GL directly instead of through a GlState, because the fog has to outlast this call and stay
// on for the rest of the scene pass.
void SetFog(const float* colour) {
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, kLiquidFogDensity);
    glFogfv(GL_FOG_COLOR, colour);
    glEnable(GL_FOG);
}

}  // namespace

void R_ClampEntityLook(float& alpha, float& scale) {
    // The test is written negated so that NaN fails it too. An alpha of 0 also becomes 1: such an
    // entity is drawn opaque, not invisible.
    if (!(alpha > 0 && alpha <= 1)) alpha = 1;
    if (!(scale > 0 && scale <= kMaxEntityScale)) scale = 1;
}

float Vec_ManhattanDistance(const Vec3& a, const Vec3& b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}

void R_RunTimedCommands() {
    if (cl.paused || !crono.value || !(cronotime.value < cl.time)) return;
    Cbuf_AddText(cronocmd.string ? cronocmd.string : "");
    Cbuf_AddText("\n");
    char text[64];
    // The next run is counted from now, not from the time that was due, so a late frame shifts the
    // later runs instead of causing several in a row.
    std::snprintf(text, sizeof text, "%f", cl.time + cronostep.value);
    Cvar_Set("cronotime", text);
    // crono counts the runs that are left: 3 runs the command three times and stops at 0, while -1
    // is never lowered and repeats without end.
    if (crono.value != -1) {
        std::snprintf(text, sizeof text, "%f", crono.value - 1);
        Cvar_Set("crono", text);
    }
}

void R_BlendZoneFog() {
    const float speed = zone_speed.value;
    cvar_rec* current[5] = {&gl_fogred, &gl_foggreen, &gl_fogblue, &gl_fogstart, &gl_fogend};
    const cvar_rec* target[5] = {&zone_fogred, &zone_foggreen, &zone_fogblue, &zone_start, &zone_end};
    float value[5];
    bool arrived = false;
    for (int i = 0; i < 5; ++i) {
        const bool colour = i < 3;
        const float step = colour ? speed * kZoneColourStep : speed;
        // The snapping distance is wider than one step, so a value cannot swing back and forth
        // around its target. At speed 1, a red of 0.45 aimed at 0.5 steps to 0.46, lies within
        // 0.05 and is set to 0.5.
        const float near = colour ? speed * kZoneColourNear : speed * kZoneDistanceNear;
        value[i] = current[i]->value;
        value[i] += value[i] < target[i]->value ? step : -step;
        if (std::fabs(value[i] - target[i]->value) < near) {
            value[i] = target[i]->value;
            arrived = true;
        }
    }
    Cvar_SetNumber("gl_fogend", value[4]);
    Cvar_SetNumber("gl_fogstart", value[3]);
    Cvar_SetNumber("gl_fogred", value[0]);
    Cvar_SetNumber("gl_foggreen", value[1]);
    Cvar_SetNumber("gl_fogblue", value[2]);
    if (arrived) zone_enable.value = 0;
}

void R_SetLiquidFog(int contents) {
    switch (contents) {
        case CONTENTS_LAVA:
            SetFog(kLavaFog);
            break;
        case CONTENTS_SLIME:
            SetFog(kSlimeFog);
            break;
        case CONTENTS_EMPTY:
        case CONTENTS_SOLID:
            // With gl_fogenable set, the fog state is left as it stands, since R_DrawScenePass
            // sets up the linear fog only at its end. The default case below gives water fog to
            // all contents not named here.
            if (!gl_fogenable.value) glDisable(GL_FOG);
            break;
        default:
            SetFog(kWaterFog);
            break;
    }
}

// Builds the four side planes through the view origin with normals pointing into the view.
// r_frame's origin and vectors must be current, and the planes must be rebuilt whenever they
// change, or R_CullBox tests against an old view.
void R_BuildFrustum() {
    frustumplane_t* f = r_frame.frustum;
    if (r_refdef.fov_x == 90) {
        // At 90 degrees the normals lie halfway between two view vectors, so plain sums do. They
        // are not unit length, which is harmless for a side test because dist is scaled alike. The
        // upper and lower planes use 90 degrees here as well, whatever fov_y is.
        f[0].normal = r_frame.forward + r_frame.right;
        f[1].normal = r_frame.forward - r_frame.right;
        f[2].normal = r_frame.forward + r_frame.up;
        f[3].normal = r_frame.forward - r_frame.up;
    } else {
        // The angle by which forward is turned to become a plane's normal: a fov_x of 110 gives 90
        // - 55 = 35 degrees, which puts the plane itself 55 degrees off the view axis.
        const float half_x = 90 - r_refdef.fov_x / 2;
        const float half_y = 90 - r_refdef.fov_y / 2;
        Math_RotateAroundDir(f[0].normal, r_frame.up, r_frame.forward, -half_x);
        Math_RotateAroundDir(f[1].normal, r_frame.up, r_frame.forward, half_x);
        Math_RotateAroundDir(f[2].normal, r_frame.right, r_frame.forward, half_y);
        Math_RotateAroundDir(f[3].normal, r_frame.right, r_frame.forward, -half_y);
    }
    for (int i = 0; i < 4; ++i) {
        f[i].type = kPlaneAnyZ;
        f[i].dist = Dot(r_frame.origin, f[i].normal);
        f[i].signbits = Math_SignBits(f[i].normal);
        // The same plane goes into the records that R_CullBox reads; the two copies have to stay
        // equal.
        frustum_planes[i].normal = f[i].normal;
        frustum_planes[i].dist = f[i].dist;
        frustum_planes[i].type = PLANE_ANYZ;
        frustum_planes[i].signbits = static_cast<unsigned char>(f[i].signbits);
    }
}

int R_CullBox(const Vec3& mins, const Vec3& maxs) {
    // A result of 2 means the box lies wholly behind the plane. The test errs toward drawing: a
    // box outside the view near a corner, but behind no single plane, is kept.
    for (const mplane_t& plane : frustum_planes)
        if (BoxOnPlaneSide(mins, maxs, plane) == 2) return 1;
    return 0;
}

void R_SetupProjection() {
    int window_x = 0, window_y = 0, window_width = 0, window_height = 0;
    VID_GetViewRect(window_x, window_y, window_width, window_height);
    const int screen_width = vid.conwidth > 0 ? vid.conwidth : window_width;
    const int screen_height = vid.conheight > 0 ? vid.conheight : window_height;
    if (screen_width > 0 && screen_height > 0) {
        const refdef_t& rd = r_refdef;
        // Scales the view rectangle from console units to window pixels: with a 640 wide console
        // in a 1280 wide window, a view 320 wide at x = 0 ends at pixel 640. The division rounds
        // down, so edges inside the window are moved out by a pixel below to leave no gap.
        int x1 = rd.x * window_width / screen_width;
        int x2 = (rd.x + rd.width) * window_width / screen_width;
        // GL counts rows from the bottom and the view rectangle from the top, hence the
        // subtraction from the screen height.
        int top = (screen_height - rd.y) * window_height / screen_height;
        int bottom = (screen_height - rd.y - rd.height) * window_height / screen_height;
        if (x1 > 0) --x1;
        if (x2 < window_width) ++x2;
        if (bottom < 0) --bottom;
        if (top < window_height) ++top;
        glViewport(window_x + x1, window_y + bottom, x2 - x1, top - bottom);
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The mirrored pass draws through a flipped projection; the normal view culls front faces.
    if (r_frame.mirror)
        R_MirrorFlip();
    else
        glCullFace(GL_FRONT);
    // fov_y x pi / 360 is half the angle in radians: 90 degrees gives tan 45 = 1, so ymax equals
    // kNearClip, and a 640 x 480 view gets an xmax of 4/3 of it. fov_x is not used here, only in
    // R_BuildFrustum, so the two angles must agree or culling will not match the picture.
    const double ymax = kNearClip * std::tan(r_refdef.fov_y * kPi / 360);
    const double xmax = r_refdef.height > 0 ? ymax * r_refdef.width / r_refdef.height : ymax;
    glFrustum(-xmax - r_aspect.value, xmax + r_aspect.value, -ymax, ymax, kNearClip, gl_far.value);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-90, 1, 0, 0);  // z up
    glRotatef(90, 0, 0, 1);   // x forward
    // Undoes the view's placement: roll, pitch and yaw are negated and the origin is subtracted
    // last in code, so it acts on the vertices first. Changing the order would swing the world
    // around the wrong point.
    glRotatef(-r_refdef.viewangles.z, 1, 0, 0);
    glRotatef(-r_refdef.viewangles.x, 0, 1, 0);
    glRotatef(-r_refdef.viewangles.y, 0, 0, 1);
    glTranslatef(-r_frame.origin.x, -r_frame.origin.y, -r_frame.origin.z);
    // Saved so that passes which work in world coordinates, such as Flare_DrawAll, can load it
    // again after other code has changed the matrix.
    glGetFloatv(GL_MODELVIEW_MATRIX, r_frame.world_matrix);

    if (gl_cull.value)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    const GLenum hint = extra_fx.value ? GL_NICEST : GL_FASTEST;
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, hint);
    glHint(GL_FOG_HINT, hint);
    glEnable(GL_DEPTH_TEST);
}

// The cast cuts the fraction to a yes or no: 1 when the line reaches its end, 0 when it is stopped
// anywhere before, even at 0.99. It tests hull 1 of the world and no entities; without a world the
// line counts as clear.
int R_TraceFraction(const Vec3& start, const Vec3& end) {
    modelslot_t* world = cl.worldmodel;
    if (!world || !world->hulls[1].clipnodes) return 1;
    tracehit trace{};
    trace.fraction = 1;
    trace.endpos = end;
    SV_RecursiveHullCheck(&world->hulls[1], world->hulls[1].firstclipnode, 0, 1, start, end, trace);
    return static_cast<int>(trace.fraction);
}

// Writes the entities still to be drawn on this side to `out`, which needs room for MAX_VISEDICTS,
// and returns their number. The far-to-near order lets blended entities cover what lies behind
// them. Squared distances are enough for comparing.
int R_EntityDrawOrder(int other_side, clentity_t** out) {
    int count = 0;
    for (int i = 0; i < r_visibleents.count; ++i) {
        clentity_t* entity = r_visibleents.list[i];
        if (entity->drawn || !Qualifies(entity, other_side)) continue;
        const Vec3 d = entity->origin - r_frame.origin;
        const float distance = Dot(d, d);
        if (distance <= 0) continue;  // never drawn at the view origin
        order_scratch[count++] = {entity, distance, i};
    }
    // Farthest first; the list order breaks ties, as picking the strictly farthest one by one does.
    std::sort(order_scratch, order_scratch + count, [](const entity_order_t& a, const entity_order_t& b) {
        if (a.distance != b.distance) return a.distance > b.distance;
        return a.index < b.index;
    });
    for (int i = 0; i < count; ++i) out[i] = order_scratch[i].entity;
    return count;
}

void R_DrawEntityByType(clentity_t* entity, int alias_cull) {
    if (!entity->model) return;
    r_frame.current_entity = entity;
    switch (entity->model->type) {
        case ModelType::Brush:
            R_DrawBmodelEntity(entity);
            // The brush model is drawn a second time without the depth test. r_wireframe_pass must
            // go back to 0, or the next brush entity would be drawn as if in this extra pass.
            if (gl_wireframe.value) {
                GlState state;
                state.Disable(GL_DEPTH_TEST);
                r_wireframe_pass = 1;
                R_DrawBmodelEntity(entity);
                r_wireframe_pass = 0;
            }
            break;
        case ModelType::Sprite:
            R_DrawSpriteEntity(entity);
            break;
        case ModelType::Alias:
            R_DrawAliasEntity(entity, alias_cull);
            break;
        case ModelType::Picture:
            if (render_frame_hooks.add_picture_slot) render_frame_hooks.add_picture_slot(entity);
            break;
        case ModelType::K3Mesh:
            R_DrawK3Mesh(entity);
            break;
    }
    // Draws what the entity queued before the caller changes state again: R_DrawWeaponModel puts
    // the depth range back right after this call.
    Batch_Flush();
}

void R_DrawEntityList(int other_side) {
    static clentity_t* order[MAX_VISEDICTS];
    const int count = R_EntityDrawOrder(other_side, order);
    for (int i = 0; i < count; ++i) {
        // Marked so that the second list of the same scene pass skips it; R_DrawScenePass clears
        // the mark at the start of the next one.
        order[i]->drawn = 1;
        R_DrawEntityByType(order[i], 1);
    }
}

void R_DrawWeaponModel() {
    // The weapon is left out in the chase view, while the player is invisible or dead, and when
    // there is no weapon model.
    if (!r_drawviewmodel.value || chase_active.value || (cl.items & ItemMask(ItemBit::Invisibility)) ||
        cl.stats[Stat::Health] <= 0 || !cl.viewent.model)
        return;
    clentity_t* player = ViewEntity();
    clentity_t* weapon = &cl.viewent;
    // The weapon takes over the player's transparency and scale, then gets the same clamping as
    // the listed entities, so an unset 0 becomes 1.
    weapon->alpha = player ? player->alpha : 1;
    weapon->scale = player ? player->scale : 1;
    R_ClampEntityLook(weapon->alpha, weapon->scale);
    const float low = r_frame.depth_min, high = r_frame.depth_max;
    // The weapon is squeezed into the nearest part of the depth range, which keeps walls close to
    // the viewer from cutting into it. The full range must be restored for whatever is drawn next.
    glDepthRange(low, low + (high - low) * kWeaponDepthShare);
    r_frame.viewmodel = 1;
    R_DrawEntityByType(weapon, 0);
    r_frame.viewmodel = 0;
    glDepthRange(low, high);
}

void R_DrawScenePass() {
    // The timed commands, the sun position and the zone fog run before the r_norefresh test, so
    // they go on while drawing is switched off.
    R_RunTimedCommands();
    if (gl_sun.value) r_frame.sun = {gl_sun_x.value, gl_sun_y.value, gl_sun_z.value};
    if (zone_enable.value) R_BlendZoneFog();
    if (r_norefresh.value) return;

    double started = 0;
    if (r_speeds.value) {
        // Waits for GL work that is still pending, so that it is not counted in this pass's time.
        glFinish();
        started = Sys_Seconds();
        r_frame.world_polys = r_frame.entity_polys = 0;
    }
    R_UpdateLightStyles();

    modelslot_t* world = cl.worldmodel;
    ++r_frame.framecount;
    // The view comes first: the leaf lookup, the frustum and the projection below all read these
    // fields.
    r_frame.origin = r_refdef.vieworg;
    Math_AnglesToVectors(r_refdef.viewangles, &r_frame.forward, &r_frame.right, &r_frame.up);
    // Keeps the leaf of the previous pass before it is overwritten.
    r_frame.oldviewleaf = r_frame.viewleaf;
    r_frame.viewleaf = Mod_PointInLeaf(r_frame.origin, world);
    // A view without a leaf is treated as being in the open, as entities without one are below.
    const int contents = r_frame.viewleaf ? r_frame.viewleaf->contents : CONTENTS_EMPTY;
    View_SetContentsShift(contents);
    R_SetLiquidFog(contents);
    View_BlendShifts();
    r_frame.world_polys = r_frame.entity_polys = 0;

    if (!env_hiddenworld.value) R_MarkAllDlights();
    R_BuildFrustum();
    R_SetupProjection();
    R_MarkVisibleLeafs();
    if (!env_hiddenworld.value) R_DrawWorldModel();
    if (env_engine.value) Env_Draw();
    if (mod_lsig.value) R_DrawLaserSight();
    if (mod_focus.value) R_DrawFocusSpot();
    if (render_frame_hooks.between_passes) render_frame_hooks.between_passes();

    clentity_t* view_entity = ViewEntity();
    // Prepares what the two list calls rely on: the contents for choosing a side, a valid alpha
    // and scale, and a cleared `drawn` mark. It has to run before the first R_DrawEntityList.
    for (int i = 0; i < r_visibleents.count; ++i) {
        clentity_t* entity = r_visibleents.list[i];
        mleaf_t* leaf = Mod_PointInLeaf(entity->origin, world);
        entity->leaf_contents = leaf ? leaf->contents : CONTENTS_EMPTY;
        if (entity->model && entity->model->type == ModelType::Alias && entity == view_entity)
            entity->angles.x *= kViewEntityPitchScale;
        R_ClampEntityLook(entity->alpha, entity->scale);
        entity->drawn = 0;
    }

    R_FxRun();
    if (gl_sun.value) R_DrawSun();
    if (r_cloudplane.value) R_DrawCloudPlane();

    // In the open, entities under water go before the liquid surfaces; inside, the reverse.
    const int open = cl.cshifts[CSHIFT_CONTENTS].percent == 0 ? 1 : 0;
    // `open` doubles as the side to draw. With the viewer in the open it is 1, so the entities not
    // in empty space come first, the liquid surfaces go over them, and the ones in empty space
    // follow. With a liquid tint on the view it is 0 and the halves swap.
    R_DrawEntityList(open);
    if (gl_particles.value) R_FxDraw(open);
    R_DrawLiquidChain();
    // Flares come after the liquid so that they add their light over its surface. The mirrored
    // pass leaves them out, and with them the releasing of their slots.
    if (!r_frame.in_mirror_pass && open) Flare_DrawAll();
    R_DrawEntityList(!open);
    if (gl_particles.value) R_FxDraw(!open);
    R_SparkDraw();

    if (r_speeds.value) {
        const int ms = static_cast<int>((Sys_Seconds() - started) * 1000);
        Con_Write("%3i ms  %4i wpoly %4i epoly\n", ms, r_frame.world_polys, r_frame.entity_polys);
    }
    // Replaces the liquid fog of this pass by the linear zone fog, or by none; the weapon model is
    // drawn after this.
    if (gl_fogenable.value) {
        const float colour[4] = {gl_fogred.value, gl_foggreen.value, gl_fogblue.value, 1};
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogfv(GL_FOG_COLOR, colour);
        glFogf(GL_FOG_START, gl_fogstart.value);
        glFogf(GL_FOG_END, gl_fogend.value);
        glEnable(GL_FOG);
    } else {
        glDisable(GL_FOG);
    }
}

void R_RenderView() {
    if (!r_frame.world_entity.model || !cl.worldmodel) Host_Error("R_RenderView: NULL worldmodel");
    // Brought into 0..1 here, because the test below takes exactly 1 to mean that no mirrors are
    // drawn.
    if (r_mirroralpha.value >= 1) r_mirroralpha.value = 1;
    if (r_mirroralpha.value <= 0) r_mirroralpha.value = 0;
    r_frame.in_mirror_pass = 0;
    r_frame.mirror = 0;
    r_mirror_chain = nullptr;  // a view cut short by an error leaves no stale chain

    // Whatever the 2-D layers of the last frame left, the view begins from the default state.
    GL_SetDefaultState();
    if (gl_finish.value) glFinish();
    if (gl_clear.value) {
        // When sky and world are drawn the background is black; otherwise it takes the fog colour,
        // so that empty parts of the view blend with fogged geometry.
        if (!env_hiddenworld.value && r_dosky.value)
            glClearColor(0, 0, 0, 1);
        else
            glClearColor(gl_fogred.value, gl_foggreen.value, gl_fogblue.value, 0.5f);
    }
    // With mirrors on, R_ClearFrame does the clearing; the other branch clears plainly and gives
    // the view the full depth range. The glDepthRange call below applies the range in both cases.
    if (r_mirroralpha.value < 1) {
        R_ClearFrame();
    } else {
        glClear((gl_clear.value || gl_wireonly.value) ? (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)
                                                      : GL_DEPTH_BUFFER_BIT);
        r_frame.depth_min = 0;
        r_frame.depth_max = 1;
        glDepthFunc(GL_LEQUAL);
    }
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glDepthRange(r_frame.depth_min, r_frame.depth_max);

    // Puts the player's own entity on the visible list, if there is room. This must come before
    // the scene pass, which walks that list.
    if (firstperson.value && !cl.intermission) {
        clentity_t* player = ViewEntity();
        if (player && r_visibleents.count < MAX_VISEDICTS) R_AddVisibleEntity(player);
    }
    R_DrawScenePass();
    // r_frame.mirror was cleared above, so it is set here only if the scene pass met a mirror. The
    // weapon and the blends come after the reflection so that they lie on top of it.
    if (r_frame.mirror) R_RenderMirror();
    R_DrawWeaponModel();
    DrawViewPolygons();
}
