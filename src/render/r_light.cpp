/*
 * Handles light and entity placement in the world's BSP tree. Light styles are turned into
 * brightness values first, since point sampling scales the stored light samples by them. Dynamic
 * lights mark the surfaces they reach with a bit and the current frame number. Point sampling
 * follows a line down through the tree and adds the light of the first lit surface it meets to
 * r_frame.shadelight. Entities are tied to the leaves they touch by fragments from a shared free
 * list, and walking a leaf's fragments later puts those entities on the visible list.
 */
#include "render/r_light.h"

#include "assets/model.h"
#include "client/client.h"
#include "core/console.h"
#include "os/error.h"
#include "render/r_surface.h"
#include "render/render.h"

#include <cmath>

cvar_rec r_baselight("r_baselight", "3", CVAR_ARCHIVE);
cvar_rec r_ambient("r_ambient", "2", CVAR_ARCHIVE);

int d_lightstylevalue[kLightStyleValues];
int r_dlight_stamp;

namespace {

// A surface fully outside the light by less than this still counts as lit (it lies on the plane).
constexpr float kOnPlaneSlack = 0.25f;
constexpr float kThird = 0.33333334f;

// For an axial plane the type doubles as the index of the one coordinate that matters, which saves
// the full dot product.
float PlaneDistance(const mplane_t& plane, const Vec3& point) {
    if (plane.type < PLANE_ANYX) return point[plane.type] - plane.dist;
    return Dot(point, plane.normal) - plane.dist;
}

Vec3 Axis(const mtexinfo_t* info, int axis) {
    return {info->vecs[axis][0], info->vecs[axis][1], info->vecs[axis][2]};
}

// The bits are cleared on the first mark of a frame, so no pass over all surfaces is needed. They
// are valid only while dlightframe equals the current framecount.
void MarkSurface(msurface_t* surface, int bit) {
    if (surface->dlightframe != r_frame.framecount) {
        surface->dlightbits = 0;
        surface->dlightframe = r_frame.framecount;
    }
    surface->dlightbits |= bit;
}

// The surfaces of a node within the model's surface array, or none when the file lied.
bool NodeSurfaces(const mnode_t* node, const modelslot_t* model, msurface_t** first, int* count) {
    if (!model || !model->surfaces) return false;
    if (node->firstsurface + node->numsurfaces > model->numsurfaces) return false;
    *first = model->surfaces + node->firstsurface;
    *count = node->numsurfaces;
    return true;
}

// State shared by one descent of the tree. `topnode` becomes the first node whose plane splits the
// box, or the first leaf reached when none does; it stays null when the box ends up wholly in
// solid without a split.
struct efrag_walk_t {
    clentity_t* entity;
    Vec3 mins, maxs;
    mnode_t* topnode;
    entfrag_t** tail;  // where the next fragment of the entity is linked
};

// Recurses into the front child and loops on into the back child. Solid leaves end the walk
// without a fragment, so an entity is never listed there.
void SplitEntityOnNode(efrag_walk_t& walk, mnode_t* node) {
    while (node && node->contents != CONTENTS_SOLID) {
        if (Mod_IsLeaf(node)) {
            mleaf_t* leaf = reinterpret_cast<mleaf_t*>(node);
            if (!walk.topnode) walk.topnode = node;
            entfrag_t* fragment = cl.free_efrags;
            // With the free list empty the entity keeps the fragments linked so far and is missing
            // from the remaining leaves.
            if (!fragment) {
                Con_Write("Too many efrags!\n");
                return;
            }
            // A fragment sits on two lists at once: the entity's, through entitynext, and the
            // leaf's, through leafnext. While free it is chained through entitynext.
            cl.free_efrags = fragment->entitynext;
            fragment->entity = walk.entity;
            fragment->leaf = leaf;
            fragment->entitynext = nullptr;
            *walk.tail = fragment;
            walk.tail = &fragment->entitynext;
            fragment->leafnext = leaf->efrags;
            leaf->efrags = fragment;
            return;
        }
        const mplane_t& plane = *node->plane;
        int sides;
        // Bit 1 means the box reaches the front of the plane, bit 2 the back. A box from 10 to 50
        // on the plane's axis gives 1 for dist 10, 2 for dist 50 and 3 for dist 30.
        if (plane.type < PLANE_ANYX) {
            if (plane.dist <= walk.mins[plane.type])
                sides = 1;
            else if (plane.dist >= walk.maxs[plane.type])
                sides = 2;
            else
                sides = 3;
        } else {
            sides = BoxOnPlaneSide(walk.mins, walk.maxs, plane);
        }
        if (sides == 3 && !walk.topnode) walk.topnode = node;
        if (sides & 1) SplitEntityOnNode(walk, node->children[0]);
        if (!(sides & 2)) return;
        node = node->children[1];
    }
}

// Searches the near side first; true when a surface ended the search (light added or not).
bool R_RecursiveLightPoint(modelslot_t* model, mnode_t* node, const Vec3& start, const Vec3& end) {
    while (node && !Mod_IsLeaf(node)) {
        const float front = PlaneDistance(*node->plane, start);
        const float back = PlaneDistance(*node->plane, end);
        const int side = front < 0;
        if ((back < 0) == (front < 0)) {
            node = node->children[side];
            continue;
        }
        // The two distances differ in sign here, so the divisor cannot be 0. A start 64 in front
        // and an end 192 behind give 64 / 256, a crossing a quarter of the way along.
        const float frac = front / (front - back);
        const Vec3 mid = start + (end - start) * frac;
        if (R_RecursiveLightPoint(model, node->children[side], start, mid)) return true;

        msurface_t* surfaces = nullptr;
        int count = 0;
        if (NodeSurfaces(node, model, &surfaces, &count)) {
            for (int i = 0; i < count; ++i) {
                msurface_t* surface = &surfaces[i];
                // A tiled surface does not stop the search; the line goes on to what lies beyond
                // it.
                if (surface->flags & SURF_DRAWTILED) continue;
                const mtexinfo_t* info = surface->texinfo;
                int ds = static_cast<int>(Dot(mid, Axis(info, 0)) + info->vecs[0][3]);
                int dt = static_cast<int>(Dot(mid, Axis(info, 1)) + info->vecs[1][3]);
                if (ds < surface->texturemins[0] || dt < surface->texturemins[1]) continue;
                ds -= surface->texturemins[0];
                dt -= surface->texturemins[1];
                if (ds > surface->extents[0] || dt > surface->extents[1]) continue;
                // A surface without samples still ends the search, leaving shadelight at the value
                // the caller put there.
                if (!surface->samples) return true;

                // Samples are 16 units apart with one on each edge, so an extent of 32 has 3 of
                // them.
                const int smax = (surface->extents[0] >> 4) + 1;
                const int tmax = (surface->extents[1] >> 4) + 1;
                const int s = ds >> 4, t = dt >> 4;
                // On the last row or column the fraction is 0, so the neighbour carries no
                // weight; reading the edge texel again keeps the read inside the samples.
                const int right = s + 1 < smax ? 3 : 0;
                const int below = t + 1 < tmax ? smax * 3 : 0;
                const std::uint8_t* texel = surface->samples + (t * smax + s) * 3;
                int c[4][3] = {};
                // Each style has its own full block of samples, three bytes per sample, stored one
                // after another. The blocks are summed at the four corners around the point, with
                // a style value of 256 counting as full strength.
                for (int style = 0; style < kMaxLightStyles && surface->styles[style] != kNoStyle; ++style) {
                    const float scale = d_lightstylevalue[surface->styles[style]] * (1.0f / 256);
                    const int offsets[4] = {0, right, below, below + right};
                    for (int k = 0; k < 4; ++k)
                        for (int ch = 0; ch < 3; ++ch)
                            c[k][ch] = static_cast<int>(c[k][ch] + texel[offsets[k] + ch] * scale);
                    texel += smax * tmax * 3;
                }
                // Blends between the corners in sixteenths: with fs 4 and corners of 100 and 140,
                // the top edge gives 100 + (4 * 40 >> 4) = 110. The two edges are then blended the
                // same way by ft.
                const int fs = ds & 15, ft = dt & 15;
                for (int ch = 0; ch < 3; ++ch) {
                    const int top = c[0][ch] + ((fs * (c[1][ch] - c[0][ch])) >> 4);
                    const int bottom = c[2][ch] + ((fs * (c[3][ch] - c[2][ch])) >> 4);
                    r_frame.shadelight[ch] += static_cast<float>(top + ((ft * (bottom - top)) >> 4));
                }
                return true;
            }
        }
        node = node->children[!side];
        // Continue from the crossing point on the far side.
        return R_RecursiveLightPoint(model, node, mid, end);
    }
    return false;
}

}  // namespace

// Appends to the fragments the entity already has, so a moved entity needs R_UnlinkEntityFrags
// first; otherwise it stays in its old leaves and gets duplicates in the ones it still touches.
void R_LinkEntityFrags(clentity_t* entity) {
    if (!entity->model || !cl.worldmodel || !cl.worldmodel->nodes) return;
    efrag_walk_t walk{};
    walk.entity = entity;
    walk.mins = entity->origin + entity->model->mins;
    walk.maxs = entity->origin + entity->model->maxs;
    walk.tail = &entity->efrag;
    while (*walk.tail) walk.tail = &(*walk.tail)->entitynext;
    SplitEntityOnNode(walk, cl.worldmodel->nodes);
    entity->topnode = walk.topnode;
}

void R_UnlinkEntityFrags(clentity_t* entity) {
    entfrag_t* fragment = entity->efrag;
    while (fragment) {
        // The leaf's list is singly linked, so the search keeps the address of the pointer to each
        // fragment; that way the head of the list needs no special case.
        for (entfrag_t** link = &fragment->leaf->efrags; *link; link = &(*link)->leafnext) {
            if (*link == fragment) {
                *link = fragment->leafnext;
                break;
            }
        }
        // The next pointer is saved first because entitynext is reused for the free list.
        entfrag_t* next = fragment->entitynext;
        fragment->entitynext = cl.free_efrags;
        cl.free_efrags = fragment;
        fragment = next;
    }
    entity->efrag = nullptr;
}

void R_StoreEfrags(entfrag_t* list) {
    for (entfrag_t* fragment = list; fragment; fragment = fragment->leafnext) {
        clentity_t* entity = fragment->entity;
        if (!entity->model) continue;
        const int type = static_cast<int>(entity->model->type);
        if (type < static_cast<int>(ModelType::Brush) || type > static_cast<int>(ModelType::K3Mesh))
            Sys_Fatal("R_StoreEfrags: Bad entity type %d\n", type);
        // An entity that spans several leaves is met once per leaf; the frame stamp lets it onto
        // the visible list just once. When the list is full, further entities are left out.
        if (entity->visframe != r_frame.framecount && r_visibleents.count < MAX_VISEDICTS) {
            R_AddVisibleEntity(entity);
            entity->visframe = r_frame.framecount;
        }
    }
}

void R_UpdateLightStyles() {
    // Styles advance ten letters a second and repeat: at 0.75 s n is 7, which in a three-letter
    // style picks index 1, the second letter.
    const int n = static_cast<int>(cl.time * 10);
    for (int i = 0; i < MAX_LIGHTSTYLES; ++i) {
        const lightstylerec_t& style = cl_lightstyle[i];
        int length = style.length;
        if (length > kLightStyleLength) length = kLightStyleLength;
        if (length <= 0) {
            d_lightstylevalue[i] = kEmptyStyleValue;
            continue;
        }
        int k = n % length;
        // A negative client time gives a negative remainder, which would read before the map.
        if (k < 0) k += length;
        const int letter = static_cast<signed char>(style.map[k]) - 'a';
        // Letter 'a' yields r_baselight alone, and each later letter adds one kStyleStep.
        d_lightstylevalue[i] = static_cast<int>(letter * kStyleStep + r_baselight.value);
    }
}

void R_MarkAllDlights() {
    if (!cl.worldmodel) return;
    for (int i = 0; i < MAX_DLIGHTS; ++i) {
        dynlight_t& light = cl_dlights[i];
        if (light.die < cl.time || light.radius <= 0) continue;
        // Slots that differ by kDynamicLightBits share a bit, so a set bit does not always name a
        // single light.
        R_MarkLightsVisible(&light, 1 << (i % kDynamicLightBits), cl.worldmodel);
    }
}

// Goes through the leaves that the light's leaf can see instead of the whole tree. Without
// visibility data it falls back to R_MarkLights, which works with the plain radius where this path
// uses twice that.
void R_MarkLightsVisible(dynlight_t* light, int bit, modelslot_t* world) {
    mleaf_t* lightleaf = Mod_PointInLeaf(light->origin, world);
    if (!lightleaf) return;
    if (!lightleaf->compressed_vis) {
        R_MarkLights(light, bit, world->nodes, world);
        return;
    }
    // A surface may be listed by several leaves; a new stamp per light makes sure it is tested
    // once for each light.
    ++r_dlight_stamp;
    const float reach = 2 * light->radius;
    const std::uint8_t* row = Mod_LeafVisBits(lightleaf, world);
    for (int i = 0; i < world->numleafs; ++i) {
        if (!(row[i >> 3] & (1 << (i & 7)))) continue;
        // Bit 0 of the row stands for leaf 1, since leaf 0 is the shared solid leaf and has no
        // bit.
        mleaf_t* leaf = &world->leafs[i + 1];
        // Leaves not marked in the current visframe are skipped, so surfaces out of the view cost
        // nothing.
        if (leaf->visframe != r_lightmaps.visframe || leaf->contents == CONTENTS_SOLID) continue;
        if (leaf->nummarksurfaces <= 0) continue;
        bool outside = false;
        for (int axis = 0; axis < 3; ++axis) {
            if (leaf->minmaxs[axis] > light->origin[axis] + reach ||
                leaf->minmaxs[3 + axis] < light->origin[axis] - reach)
                outside = true;
        }
        if (outside) continue;
        for (int m = 0; m < leaf->nummarksurfaces; ++m) {
            msurface_t* surface = leaf->firstmarksurface[m];
            if (surface->lightstamp == r_dlight_stamp) continue;
            surface->lightstamp = r_dlight_stamp;
            const mplane_t& plane = *surface->plane;
            const float signed_dist = Dot(light->origin, plane.normal) - plane.dist;
            // The flag turns the distance to the side the surface faces, so lights behind it are
            // rejected. The impact point below still needs the unturned distance, because it goes
            // with the plane's own normal.
            const float dist = (surface->flags & SURF_PLANEBACK) ? -signed_dist : signed_dist;
            if (dist < -kOnPlaneSlack || dist >= reach) continue;
            const Vec3 impact = light->origin - plane.normal * signed_dist;
            const mtexinfo_t* info = surface->texinfo;
            const int s =
                static_cast<int>(Dot(impact, Axis(info, 0)) + info->vecs[0][3] - surface->texturemins[0]);
            const int t =
                static_cast<int>(Dot(impact, Axis(info, 1)) + info->vecs[1][3] - surface->texturemins[1]);
            // Squared distance from the light to the surface's rectangle: overhang in s and t is
            // added to the plane distance, with a margin of kLightTexelSize on the far edges. At
            // distance 30 and s = -40, with t inside, it is 900 + 1600 = 2500; a light of radius
            // 30 reaches 60, so 3600 is greater and the surface is marked.
            float squared = dist * dist;
            if (s < 0)
                squared += static_cast<float>(s) * s;
            else if (s - surface->extents[0] - kLightTexelSize > 0)
                squared += static_cast<float>(s - surface->extents[0] - kLightTexelSize) *
                           (s - surface->extents[0] - kLightTexelSize);
            if (t < 0)
                squared += static_cast<float>(t) * t;
            else if (t - surface->extents[1] - kLightTexelSize > 0)
                squared += static_cast<float>(t - surface->extents[1] - kLightTexelSize) *
                           (t - surface->extents[1] - kLightTexelSize);
            if (squared < reach * reach) MarkSurface(surface, bit);
        }
    }
}

void R_MarkLights(dynlight_t* light, int bit, mnode_t* node, modelslot_t* model) {
    while (node && !Mod_IsLeaf(node)) {
        const mplane_t& plane = *node->plane;
        const float dist = PlaneDistance(plane, light->origin);
        // A light farther from the plane than its radius touches one side alone, so the node's
        // surfaces and the other child are skipped.
        if (dist > light->radius) {
            node = node->children[0];
            continue;
        }
        if (dist < -light->radius) {
            node = node->children[1];
            continue;
        }
        msurface_t* surfaces = nullptr;
        int count = 0;
        if (NodeSurfaces(node, model, &surfaces, &count)) {
            const Vec3 impact = light->origin - plane.normal * dist;
            for (int i = 0; i < count; ++i) {
                msurface_t* surface = &surfaces[i];
                const mtexinfo_t* info = surface->texinfo;
                float exact[2];
                int delta[2];
                for (int axis = 0; axis < 2; ++axis) {
                    exact[axis] =
                        Dot(impact, Axis(info, axis)) + info->vecs[axis][3] - surface->texturemins[axis];
                    // The nearest point of the surface is found by clamping to its extents; inside
                    // them the difference truncates to 0. With dist 5, an s of -12 and t inside,
                    // the sum is 25 + 144 = 169, so a light of radius 13 just misses and one of 14
                    // marks it.
                    float clamped = std::floor(exact[axis] + 0.5f);
                    if (clamped < 0) clamped = 0;
                    if (clamped > surface->extents[axis]) clamped = surface->extents[axis];
                    delta[axis] = static_cast<int>(exact[axis] - clamped);
                }
                const float squared = dist * dist + static_cast<float>(delta[0]) * delta[0] +
                                      static_cast<float>(delta[1]) * delta[1];
                if (light->radius * light->radius > squared) MarkSurface(surface, bit);
            }
        }
        R_MarkLights(light, bit, node->children[0], model);
        node = node->children[1];
    }
}

int R_SampleLight(const Vec3& point) {
    modelslot_t* world = cl.worldmodel;
    // A world without light data counts as fully lit.
    if (!world || !world->lightdata) {
        r_frame.shadelight = {255, 255, 255};
        return 255;
    }
    // The search adds to shadelight, so it must be set before each sample. If the line meets no
    // lit surface, r_ambient is the whole result.
    r_frame.shadelight = {r_ambient.value, r_ambient.value, r_ambient.value};
    const Vec3 end = point - Vec3{0, 0, kLightSampleDrop};
    R_RecursiveLightPoint(world, world->nodes, point, end);
    const Vec3& c = r_frame.shadelight;
    // The colour stays in shadelight for the drawing code, while the caller gets the channel
    // average: 30, 60 and 90 return 60.
    return static_cast<int>((c.x + c.y + c.z) * kThird);
}
