// The model table: one fixed array of slots keyed by name, loading a slot's file and handing it
// to its format's loader, and the point and visibility queries on a loaded map.
#include "assets/model.h"

#include "assets/alias_k1.h"
#include "assets/alias_k2k3.h"
#include "assets/map_loader.h"
#include "assets/sprite.h"
#include "assets/warp_split.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/error.h"
#include "core/files.h"
#include "core/reader.h"
#include "core/strings.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

modelslot_t mod_known[MAX_MOD_KNOWN];
int mod_numknown = 0;
modelslot_t* loadmodel = nullptr;
char mod_loadname[32];
std::uint8_t mod_allvisible[kVisRowSize];

namespace {

constexpr char kDefaultDecalFolder[] = "mapmodel";
constexpr std::uint8_t kAllVisible = 0xFF;

// The built-in effect model: a K1 file of one tiny triangle that carries an entity's effects
// without showing any geometry.
constexpr int kBuiltinFxSize = 244;

struct fx_writer {
    std::array<std::uint8_t, kBuiltinFxSize> bytes{};
    int at = 0;
    constexpr void u8(std::uint8_t v) { bytes[at++] = v; }
    constexpr void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    constexpr void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    constexpr void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    constexpr void vertex(std::uint8_t x, std::uint8_t y, std::uint8_t z, std::uint8_t normal) {
        u8(x);
        u8(y);
        u8(z);
        u8(normal);
    }
};

constexpr std::array<std::uint8_t, kBuiltinFxSize> MakeBuiltinFx() {
    constexpr int kSkinSide = 8;
    constexpr std::uint8_t kNormal = 24;
    fx_writer out;
    out.u32(kAliasK1Ident);
    out.i32(kAliasK1Version);
    for (float v : {0.0023529413f, 0.0015686275f, 0.00040138394f}) out.f32(v);  // scale
    for (float v : {-0.5f, -0.2f, 0.19764711f}) out.f32(v);                     // scale origin
    out.f32(0.61644143f);                                                       // bounding radius
    for (int i = 0; i < 3; ++i) out.f32(0);                                     // eye position
    out.i32(1);                                                                 // skins
    out.i32(kSkinSide);                                                         // skin width
    out.i32(kSkinSide);                                                         // skin height
    out.i32(3);                                                                 // vertices
    out.i32(1);                                                                 // triangles
    out.i32(1);                                                                 // frames
    out.i32(1);                                                                 // sync type
    out.i32(0);                                                                 // flags
    out.f32(0.045629997f);
    out.i32(static_cast<std::int32_t>(AliasSkinType::Single));
    for (int i = 0; i < kSkinSide * kSkinSide; ++i) out.u8(0);
    for (int t : {4, 1, 2}) {  // texture vertices: on-seam, s, t
        out.i32(0);
        out.i32(5);
        out.i32(t);
    }
    out.i32(0);  // the triangle faces back
    for (int v : {2, 1, 0}) out.i32(v);
    out.i32(static_cast<std::int32_t>(AliasFrameType::Single));
    out.vertex(0, 0, 0, 0);  // bounding box
    out.vertex(255, 255, 255, 0);
    const char name[kAliasFrameNameSize] = "skin";
    for (char c : name) out.u8(static_cast<std::uint8_t>(c));
    out.vertex(0, 0, 255, kNormal);
    out.vertex(255, 191, 255, kNormal);
    out.vertex(255, 255, 0, kNormal);
    if (out.at != kBuiltinFxSize) throw "the built-in effect model has the wrong size";
    return out.bytes;
}

constexpr std::array<std::uint8_t, kBuiltinFxSize> mod_builtin_fx = MakeBuiltinFx();

// The decoded row of Mod_LeafVisBits.
std::uint8_t mod_visrow[kVisRowSize];
// The spare that an empty name gets once the table is full.
modelslot_t mod_spare;

bool HasCachedMesh(const modelslot_t* slot) {
    return slot->type == ModelType::Alias || slot->type == ModelType::K3Mesh;
}

// Clears everything a load fills in, so that no field of an earlier load survives. A cached
// mesh is released: the owner record must not keep a block that no one refers to.
void ClearSlot(modelslot_t* slot) {
    if (HasCachedMesh(slot) && slot->cache.data) Cache_Free(&slot->cache);
    char name[kModelNameSize];
    std::memcpy(name, slot->name, sizeof name);
    std::memset(static_cast<void*>(slot), 0, sizeof *slot);
    std::memcpy(slot->name, name, sizeof name);
}

// Puts back the load in progress when a loader loads another model (a grass model of a texture
// script, say) on its way.
struct load_scope {
    modelslot_t* model = loadmodel;
    char name[sizeof mod_loadname];
    load_scope() { std::memcpy(name, mod_loadname, sizeof name); }
    ~load_scope() {
        loadmodel = model;
        std::memcpy(mod_loadname, name, sizeof name);
    }
    load_scope(const load_scope&) = delete;
    load_scope& operator=(const load_scope&) = delete;
};

std::uint32_t Magic(const std::uint8_t* data, int size) {
    if (size < 4) return 0;
    return Reader(data, 4, "model").u32();
}

void Dispatch(modelslot_t* slot, const std::uint8_t* data, int size) {
    if (std::strncmp(slot->name, kPictureModelPrefix, sizeof kPictureModelPrefix - 1) == 0) {
        Mod_LoadPictureModel(slot);
        return;
    }
    switch (Magic(data, size)) {
        case kAliasK2Ident:
            Mod_LoadK2Model(slot, data, size);
            break;
        case kAliasK3Ident:
            Mod_LoadK3Model(slot, data, size);
            break;
        case kAliasK1Ident:
            Mod_LoadAliasModel(slot, data, size);
            break;
        case kSpriteIdent:
            Mod_LoadSpriteModel(slot, data, size);
            break;
        default:
            Mod_LoadBrushModel(slot, data, size);
            break;
    }
}

// The file of a slot: its name, or for a submodel that is asked for on its own, the file of
// that number in the decal folder.
std::string FilePath(const modelslot_t* slot) {
    if (slot->name[0] != '*') return slot->name;
    const char* folder = Cvar_TextOf("gl_decalfolder");
    if (!Cvar_Lookup("gl_decalfolder")) folder = kDefaultDecalFolder;
    return std::string(folder) + "/" + (slot->name + 1);
}

}  // namespace

void Mod_Setup() {
    Cvar_RegisterVariable(&gl_subdivide_size);
    std::memset(mod_allvisible, kAllVisible, sizeof mod_allvisible);
}

modelslot_t* Mod_FindName(const char* name) {
    // A name longer than a slot holds is kept, and looked for, cut to the slot's size.
    char key[kModelNameSize];
    Com_StrCopyTo(key, name ? name : "");
    for (int i = 0; i < mod_numknown; ++i)
        if (std::strcmp(mod_known[i].name, key) == 0) return &mod_known[i];
    modelslot_t* slot = mod_numknown < MAX_MOD_KNOWN ? &mod_known[mod_numknown] : nullptr;
    if (!key[0]) {
        if (!slot) slot = &mod_spare;
        std::memset(static_cast<void*>(slot), 0, sizeof *slot);
        return slot;
    }
    if (!slot) Sys_Fatal("mod_numknown == MAX_MOD_KNOWN");
    std::memset(static_cast<void*>(slot), 0, sizeof *slot);
    Com_StrCopyTo(slot->name, key);
    slot->needs_load = 1;
    ++mod_numknown;
    return slot;
}

modelslot_t* Mod_LoadByName(const char* name, bool must_exist) {
    return Mod_LoadModel(Mod_FindName(name), must_exist);
}

modelslot_t* Mod_LoadModel(modelslot_t* slot, bool must_exist) {
    if (!slot) {
        Con_Write("Model is null in Mod_LoadModel\n");
        return nullptr;
    }
    slot->builtin_fx = 0;
    if (!slot->needs_load) {
        // A K3 mesh lives in the cache like an alias model, and comes back the same way.
        if (!HasCachedMesh(slot)) return slot;
        if (Cache_Touch(&slot->cache)) return slot;
    }

    const bool builtin = std::strncmp(slot->name, kBuiltinFxPrefix, sizeof kBuiltinFxPrefix - 1) == 0;
    std::vector<std::uint8_t> file;
    const std::uint8_t* data = mod_builtin_fx.data();
    int size = kBuiltinFxSize;
    std::uint8_t small[kModelFileBufferSize];
    if (!builtin) {
        const std::string path = FilePath(slot);
        data = Com_LoadToBuffer(path.c_str(), small, sizeof small);
        if (!data) {
            if (must_exist) Sys_Fatal("Mod_NumForName: %s not found", slot->name);
            return nullptr;
        }
        size = com_loadsize;
        if (data != small) {
            // Temporary memory goes whenever anything else asks for some, and loaders load
            // images and scripts: the loader reads its own copy.
            file.assign(data, data + size);
            data = file.data();
            Hunk_HighUsed();
        }
    }

    // A slot that still holds its cached mesh keeps it (the K3 loader then has nothing to do).
    if (!(HasCachedMesh(slot) && slot->cache.data)) ClearSlot(slot);
    slot->builtin_fx = builtin ? 1 : 0;

    load_scope scope;
    Com_BaseName(slot->name, mod_loadname, sizeof mod_loadname);
    loadmodel = slot;
    slot->needs_load = 0;
    try {
        Dispatch(slot, data, size);
    } catch (...) {
        ClearSlot(slot);
        slot->needs_load = 1;
        throw;
    }
    return slot;
}

void* Mod_Extradata(modelslot_t* slot) {
    // Sprites keep their hunk record in the same field; it is no cache block.
    if (HasCachedMesh(slot)) {
        if (void* data = Cache_Touch(&slot->cache)) return data;
    } else if (!slot->needs_load) {
        return slot->cache.data;
    }
    Mod_LoadModel(slot, true);
    void* data = HasCachedMesh(slot) ? Cache_Touch(&slot->cache) : slot->cache.data;
    if (!data) Sys_Fatal("Mod_Extradata: caching failed");
    return data;
}

mleaf_t* Mod_PointInLeaf(const Vec3& point, modelslot_t* model) {
    if (!model) Sys_Fatal("Mod_PointInLeaf: bad model");
    if (!model->nodes || model->numnodes <= 0) return nullptr;
    const mnode_t* node = model->nodes + model->hulls[0].firstclipnode;
    while (node->contents == kNodeContents) {
        const mplane_t* plane = node->plane;
        const float d = plane->type < PLANE_ANYX ? point[plane->type] : Dot(point, plane->normal);
        node = node->children[d < plane->dist ? 1 : 0];
    }
    return reinterpret_cast<mleaf_t*>(const_cast<mnode_t*>(node));
}

std::uint8_t* Mod_LeafVisBits(mleaf_t* leaf, modelslot_t* model) {
    if (leaf == model->leafs) return mod_allvisible;
    int row = (model->numleafs + 7) >> 3;
    if (row > kVisRowSize) row = kVisRowSize;
    if (row < 0) row = 0;
    const std::uint8_t* in = leaf->compressed_vis;
    if (!in) {
        std::memset(mod_visrow, kAllVisible, static_cast<std::size_t>(row));
        return mod_visrow;
    }
    // The compressed row ends with the visibility data at the latest; what is missing is unseen.
    const std::uint8_t* end = model->visdata + model->visdata_size;
    int out = 0;
    while (out < row) {
        if (in >= end) {
            std::memset(mod_visrow + out, 0, static_cast<std::size_t>(row - out));
            break;
        }
        if (*in) {
            mod_visrow[out++] = *in++;
            continue;
        }
        int run = in + 1 < end ? in[1] : row - out;
        in += 2;
        if (run > kVisRowSize - out) run = kVisRowSize - out;
        std::memset(mod_visrow + out, 0, static_cast<std::size_t>(run));
        out += run;
    }
    return mod_visrow;
}

void Mod_MoveHunkToCache(modelslot_t* mod, ModelLoadGuard& guard, const void* start) {
    const int total = Hunk_LowUsed() - guard.hunk.mark() - kHunkHeaderSize;
    if (mod->cache.data) Cache_Free(&mod->cache);
    guard.done = true;
    if (!Cache_Alloc(&mod->cache, total, mod_loadname)) return;
    std::memcpy(mod->cache.data, start, static_cast<std::size_t>(total));
    Hunk_FreeToLowMark(guard.hunk.mark());
}

void Mod_FlagAllForReload() {
    for (int i = 0; i < mod_numknown; ++i)
        if (mod_known[i].type != ModelType::Alias) mod_known[i].needs_load = 1;
}

void Mod_KeepCached(const char* name) {
    modelslot_t* slot = Mod_FindName(name);
    if (!slot->needs_load && HasCachedMesh(slot) && slot->cache.data) Cache_Touch(&slot->cache);
}

int Mod_HasFullbrightPixels(const std::uint8_t* pixels, int count) {
    for (int i = 0; i < count; ++i)
        if (pixels[i] >= kFirstFullbrightIndex) return 1;
    return 0;
}

void Mod_ListCached() {
    Con_Write("Cached models:\n");
    for (int i = 0; i < mod_numknown; ++i) {
        const modelslot_t& slot = mod_known[i];
        const void* data = HasCachedMesh(&slot) ? slot.cache.data : nullptr;
        Con_Write("%8p : %s\n", data, slot.name);
    }
}
