// The map loader: the header, an embedded pack, then each lump once, in an order in which
// every record's references can be checked against what is already read, so that drawing and
// collision follow pointers that are known to be inside their arrays and trees that end.
#include "assets/map_loader.h"

#include "assets/image.h"
#include "assets/model.h"
#include "assets/model_effects.h"
#include "assets/notexture.h"
#include "assets/scripts_model.h"
#include "assets/scripts_texture.h"
#include "assets/texture_manager.h"
#include "assets/wad.h"
#include "assets/warp_split.h"
#include "core/args.h"
#include "core/console.h"
#include "core/crc.h"
#include "core/cvar.h"
#include "core/error.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/reader.h"
#include "core/strings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

// Builds a modelslot_t from a map held in memory: Mod_LoadBrushModel points loadmodel at the slot
// and MapLoad::Run calls the lump loaders one after another. They read records through a Reader,
// allocate on the hunk and turn file indices into pointers, checking them against counts that
// earlier loaders left in the slot, which is why the order in Run matters. Bad data ends in Fault
// or Host_Error, and neither comes back. Last, SetupSubmodels copies the finished slot for each
// further submodel, and the copies share the same arrays.
map_loader_hooks_t map_loader_hooks;

namespace {

// The values are positions in the header's lump table, which Run reads straight into lumps_.
// Moving an entry would make a loader read some other lump.
enum MapLump : int {
    kLumpEntities,
    kLumpPlanes,
    kLumpTextures,
    kLumpVertexes,
    kLumpVisibility,
    kLumpNodes,
    kLumpTexInfo,
    kLumpFaces,
    kLumpLighting,
    kLumpClipNodes,
    kLumpLeafs,
    kLumpMarkSurfaces,
    kLumpEdges,
    kLumpSurfEdges,
    kLumpModels,
    kLumpCount
};

constexpr int kFaultBufferSize = 512;  // a load fault's detail keeps one byte less

// Record sizes in the file.
constexpr int kPlaneRecord = 20;
// Three floats. Lump uses these sizes only to derive a count, so a loader has to consume exactly
// this many bytes a record or every later record is misread.
constexpr int kVertexRecord = 12;
constexpr int kEdgeRecord = 4;
constexpr int kSurfEdgeRecord = 4;
// Two axes of four floats, then the texture index and the flags: 2 * 16 + 4 + 4 = 40.
constexpr int kTexInfoRecord = 40;
constexpr int kFaceRecord = 20;
constexpr int kNodeRecord = 24;
constexpr int kLeafRecord = 28;
constexpr int kMarkSurfaceRecord = 2;
constexpr int kClipNodeRecord = 8;
constexpr int kModelRecord = 64;

// The version plus an offset and a length for each of the 15 lumps: 4 + 8 * 15 = 124 bytes. An
// embedded pack, if there is one, starts right behind.
constexpr std::size_t kHeaderSize = 4 + 8 * kLumpCount;
constexpr std::size_t kPackMagicOffset = kHeaderSize;
constexpr char kPackMagic[4] = {'P', 'A', 'C', 'K'};

constexpr int kMipLevels = 4;
constexpr int kMiptexNameSize = 16;
constexpr int kTextureAlign = 16;
// This also bounds width * height at 16777216, so the int product in LoadTextureK1 can't overflow.
constexpr std::uint32_t kMaxTextureSide = 4096;
constexpr std::int32_t kAbsentTexture = -1;
constexpr int kSkyWidth = 256;
constexpr int kSkyHeight = 128;
constexpr int kRgba = 4;
constexpr std::uint8_t kOpaque = 255;
constexpr int kLumaDarkest = 32;  // luma pixels this dark or darker let the texture show
constexpr std::uint16_t kShot1sidCrc = 0xFF71;
constexpr int kShot1sidSide = 32;
constexpr int kEffectColourStep = 25;

constexpr char kLitMagic[4] = {'K', 'L', 'I', 'T'};
constexpr int kLitVersion = 1;
constexpr int kLitHeaderSize = 8;

// One light sample covers 16 texture units, so extents are rounded out to multiples of this.
constexpr int kLightSampleSize = 16;
// 4080 / 16 + 1 gives at most 256 light samples along a side.
constexpr int kMaxSurfaceExtent = 4080;
constexpr std::uint8_t kNoLightStyle = 255;
constexpr std::int32_t kNoLight = -1;
// A face without edges keeps these starting values. Its low bound then becomes 999984, which
// doesn't fit 16 bits, so CalcSurfaceExtents refuses it.
constexpr double kExtentStartMin = 999999;
constexpr double kExtentStartMax = -99999;

constexpr int kAnimCycle = 2;
constexpr int kMaxAnimFrames = 10;

// Corners farther out than this are no part of any world.
constexpr float kMaxCoordinate = 131072;

// For the HL table size is maxs less mins. The K1 table leaves it zero, and LoadClipnodes doesn't
// copy it for those maps.
struct hull_box {
    Vec3 mins, maxs, size;
};
// Entry 0 stays empty in both tables because MakeHull0 builds hull 0 from the drawing nodes. Entry
// 3 repeats entry 1 here, matching the hull copy in SetupSubmodels.
constexpr hull_box kHullsK1[kMaxMapHulls] = {
    {},
    {{-16, -16, -24}, {16, 16, 32}, {}},
    {{-32, -32, -24}, {32, 32, 64}, {}},
    {{-16, -16, -24}, {16, 16, 32}, {}},
};
constexpr hull_box kHullsHL[kMaxMapHulls] = {
    {},
    {{-16, -16, -36}, {16, 16, 36}, {32, 32, 72}},
    {{-32, -32, -32}, {32, 32, 32}, {64, 64, 64}},
    {{-16, -16, -18}, {16, 16, 18}, {32, 32, 36}},
};

// Textures whose names start with the first four characters of this have no fullbright layer.
constexpr const char* kNoFullbrightPrefix = "nofbr_";
constexpr std::size_t kNoFullbrightCompared = 4;

// A text shorter than the prefix differs at its NUL, so it simply doesn't match.
bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A texture record's header as the file holds it.
struct miptex_header {
    std::string file_name;  // as written, up to its first NUL
    // The lower-case copy that lookups and prefix tests use. The case of file_name is kept for the
    // one test that needs it.
    char name[kMapTextureNameSize];
    std::uint32_t width = 0, height = 0;
    std::uint32_t offsets[kMipLevels] = {};
};

// The state of a single load. Run fills lumps_ and hl_ before any loader is called, and the
// results go into mod_, whose counts serve as the limits for later checks.
class MapLoad {
public:
    // A negative size gives an empty reader; cast directly to size_t it would turn into a huge
    // length.
    MapLoad(modelslot_t* mod, const std::uint8_t* data, int size)
        : mod_(mod),
          data_(data),
          size_(size),
          file_(data, static_cast<std::size_t>(size > 0 ? size : 0), mod->name) {}

    void Run();

private:
    [[noreturn, gnu::format(printf, 2, 3)]] void Fault(const char* format, ...) const;
    Reader Lump(int lump, int record_size, int& count) const;
    // For lumps that aren't made of equal records: text, textures, light and visibility.
    Reader RawLump(int lump) const { return file_.sub(lumps_[lump].offset, lumps_[lump].length); }
    // Zero-filled records on the hunk; plain records whose only constructor work is zeroing.
    template <typename T>
    T* Alloc(int count) const {
        // Hunk memory gets no constructor or destructor calls, so a type that needs either can't
        // be stored this way.
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        // The product is formed in 64 bits first. A total of at most 1073741823 bytes then makes
        // the int product in the next line exact.
        if (static_cast<std::int64_t>(sizeof(T)) * count > INT32_MAX / 2) Fault("holds too many records");
        return static_cast<T*>(Hunk_AllocName(static_cast<int>(sizeof(T)) * count, mod_loadname));
    }

    void ReadEmbeddedPack();
    void LoadEntities();
    void LoadVertexes();
    void LoadEdges();
    void LoadSurfedges();
    miptex_header ReadMiptexHeader(Reader& texture) const;
    texture_t* NewTexture(const miptex_header& header) const;
    const std::uint8_t* Level0(const Reader& texture, const miptex_header& header) const;
    void UploadNoTexture(texture_t* tx) const;
    void UploadImage(texture_t* tx, std::uint8_t* pixels, int width, int height) const;
    void LoadLuma(texture_t* tx) const;
    void SetSkyFlags(texture_t* tx) const;
    template <typename LoadOne>
    void ForEachTexture(LoadOne load_one);
    void Mod_LoadTexturesK1();
    void Mod_LoadTexturesHL();
    void LoadTextureK1(texture_t* tx, const miptex_header& header, const std::uint8_t* data);
    void LoadTextureHL(texture_t* tx, const Reader& texture, const miptex_header& header);
    void BuildAnimations() const;
    void Mod_LoadLitFile();
    void LoadLighting();
    void LoadPlanes();
    void LoadTexinfo();
    void CalcSurfaceExtents(msurface_t* surface, bool check_size) const;
    void SetSamples(msurface_t* surface, int face, std::int32_t light_offset) const;
    void LoadFaces();
    void LoadMarksurfaces();
    void LoadVisibility();
    void LoadLeafs();
    void LoadNodes();
    void LoadClipnodes();
    void LoadSubmodels();
    void MakeHull0();
    void SetupSubmodels();

    struct lump_t {
        std::int32_t offset = 0, length = 0;
    };

    modelslot_t* mod_;
    const std::uint8_t* data_;
    int size_;
    Reader file_;
    // Offsets and lengths exactly as the file states them; they are unchecked until Lump or
    // RawLump takes a range.
    lump_t lumps_[kLumpCount];
    // Picks the texture loader, the light format, the hull boxes and the number of hull heads to
    // check.
    bool hl_ = false;
    int leaf_records_ = 0;  // leafs in the file, leaf 0 included
};

// Puts the map's name before the detail. The arguments are released before Host_Error because
// control doesn't come back from it.
void MapLoad::Fault(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    const std::string text = Com_VFormat(kFaultBufferSize, format, args);
    va_end(args);
    Host_Error("%s: %s", mod_->name, text.c_str());
}

// Hands back a reader for the lump and, through count, its number of records: 60 bytes of 12-byte
// vertexes make 5. A length such as 50 would leave a partial record and is refused.
Reader MapLoad::Lump(int lump, int record_size, int& count) const {
    const lump_t& l = lumps_[lump];
    if (l.length < 0 || l.length % record_size)
        Host_Error("MOD_LoadBmodel: funny lump size in %s", mod_->name);
    return file_.records(l.offset, l.length, static_cast<std::size_t>(record_size), count);
}

void MapLoad::Run() {
    mod_->type = ModelType::Brush;
    // Reading moves this copy forward, while file_ stays as it is for the ranges taken from it
    // later.
    Reader header = file_;
    const std::int32_t version = header.i32();
    if (version != kMapVersionK1Format && version != kMapVersionHLFormat) {
        Con_Write("Mod_LoadBrushModel: %s has wrong version number (%i should be %i (K1) or %i (HL))",
                  mod_->name, version, kMapVersionK1Format, kMapVersionHLFormat);
        // A wrong version is reported but not raised as an error: the function returns normally,
        // with -1 here as the mark that no map was loaded.
        mod_->numvertexes = -1;
        return;
    }
    hl_ = version == kMapVersionHLFormat;
    mod_->hl_format = hl_ ? 1 : 0;
    for (lump_t& lump : lumps_) {
        lump.offset = header.i32();
        lump.length = header.i32();
    }
    // UploadNoTexture and LoadTexinfo read through this pointer without a test of their own, so it
    // must exist before any texture is looked at.
    if (!r_notexture_mip) Sys_Fatal("Mod_LoadBrushModel: the placeholder texture is not made yet");

    // The pack is registered before the first lump is loaded, so it is already in place when
    // textures and the .lit file are looked up by name.
    ReadEmbeddedPack();
    LoadEntities();
    LoadVertexes();
    LoadEdges();
    LoadSurfedges();
    if (hl_)
        Mod_LoadTexturesHL();
    else
        Mod_LoadTexturesK1();
    // Light comes before the faces because SetSamples checks each face's range against
    // lightdata_size.
    LoadLighting();
    LoadPlanes();
    LoadTexinfo();
    // Needs vertexes, edges, surface edges, planes, texture info and light, since a face's extents
    // and samples are worked out as it is read.
    LoadFaces();
    LoadMarksurfaces();
    LoadVisibility();
    // Leafs point into the marked surfaces and the visibility data, and nodes in turn point at
    // leafs, so these loaders can't change places.
    LoadLeafs();
    LoadNodes();
    LoadClipnodes();
    LoadSubmodels();
    MakeHull0();

    mod_->frame_count = 2;
    // Effects and scripts are applied before SetupSubmodels, which copies the whole slot; whatever
    // they store in it therefore reaches the submodels as well.
    Mod_AssignEffects(mod_);
    Mod_FinishMscript(mod_->name, mod_);
    SetupSubmodels();
}

void MapLoad::ReadEmbeddedPack() {
    // The size test comes first, so memcmp never reads past a short file. Having no pack is normal
    // and leaves nothing behind.
    if (file_.size() < kPackMagicOffset + sizeof kPackMagic ||
        std::memcmp(data_ + kPackMagicOffset, kPackMagic, sizeof kPackMagic) != 0)
        return;
    Reader header = file_.sub(kPackMagicOffset + sizeof kPackMagic, 8);
    const std::int32_t offset = header.i32();
    const std::int32_t length = header.i32();
    Reader directory = file_.sub(offset, length);
    // The division drops an incomplete entry at the end of the directory.
    const int count = length / kPackEntrySize;
    if (count > kMaxPackFiles) Fault("its pack holds %d files (at most %d)", count, kMaxPackFiles);

    auto* entries = Hunk_AllocArray<pack_entry>(count, "packfile");
    for (int i = 0; i < count; ++i) {
        pack_entry& entry = entries[i];
        Com_StrCopyTo(entry.name, directory.text(kPackEntryNameSize).c_str());
        entry.filepos = directory.i32();
        entry.filelen = directory.i32();
        // Reading a pack file copies these bytes, so they must lie inside the map.
        file_.sub(entry.filepos, entry.filelen);
        Con_Write("adding %s (%i)\n", entry.name, entry.filelen);
    }
    auto* pack = static_cast<pack_file*>(Hunk_AllocUnnamed(sizeof(pack_file)));
    Com_StrCopyTo(pack->filename, mod_->name);
    pack->handle = 0;
    pack->numfiles = count;
    pack->files = entries;
    // Entry positions count from the start of the map, so the whole map is copied and not just the
    // packed files. The pack then depends on hunk memory and not on the caller's buffer.
    auto* copy = static_cast<std::uint8_t*>(Hunk_AllocName(size_, mod_loadname));
    std::memcpy(copy, data_, static_cast<std::size_t>(size_));
    pack->membase = copy;
    Com_AddMemoryPack(pack);
}

void MapLoad::LoadEntities() {
    Reader lump = RawLump(kLumpEntities);
    if (lump.size() == 0) {
        mod_->entities = nullptr;
        return;
    }
    // One byte more than the text, so that it always ends.
    mod_->entities = static_cast<char*>(Hunk_AllocName(static_cast<int>(lump.size()) + 1, mod_loadname));
    // The text fills all but the last byte, which stays zero from the allocation and ends the
    // string.
    lump.bytes(mod_->entities, lump.size());
    // The hook is optional and runs only when there is text. It runs before the textures are
    // loaded.
    if (map_loader_hooks.parse_sky_keys) map_loader_hooks.parse_sky_keys(mod_->entities);
}

void MapLoad::LoadVertexes() {
    int count = 0;
    Reader in = Lump(kLumpVertexes, kVertexRecord, count);
    mvertex_t* out = Alloc<mvertex_t>(count);
    mod_->vertexes = out;
    mod_->numvertexes = count;
    for (int i = 0; i < count; ++i) {
        out[i].position = in.vec3();
        for (int axis = 0; axis < 3; ++axis) {
            const float c = out[i].position[axis];
            // Written as a negated comparison so that a NaN, for which every comparison is false,
            // is refused too.
            if (!(std::fabs(c) <= kMaxCoordinate)) Fault("vertex %d lies outside the world", i);
        }
    }
}

void MapLoad::LoadEdges() {
    int count = 0;
    Reader in = Lump(kLumpEdges, kEdgeRecord, count);
    // One zeroed edge more than the file holds is allocated. numedges doesn't count it, so the
    // checks on surface edges don't accept its index.
    medge_t* out = Alloc<medge_t>(count + 1);
    mod_->edges = out;
    mod_->numedges = count;
    for (int i = 0; i < count; ++i) {
        for (std::uint16_t& v : out[i].v) {
            v = in.u16();
            if (v >= mod_->numvertexes) Fault("edge %d names vertex %d of %d", i, v, mod_->numvertexes);
        }
    }
}

void MapLoad::LoadSurfedges() {
    int count = 0;
    Reader in = Lump(kLumpSurfEdges, kSurfEdgeRecord, count);
    std::int32_t* out = Alloc<std::int32_t>(count);
    mod_->surfedges = out;
    mod_->numsurfedges = count;
    for (int i = 0; i < count; ++i) {
        out[i] = in.i32();
        // A negative value names the same edge walked the other way, so -5 is checked as edge 5
        // but stored with its sign. The negation is done in 64 bits because the lowest 32-bit
        // value has no positive counterpart.
        const std::int64_t edge = out[i] < 0 ? -static_cast<std::int64_t>(out[i]) : out[i];
        if (edge >= mod_->numedges) Fault("surface edge %d names edge %d of %d", i, out[i], mod_->numedges);
    }
}

// Consumes the 40 bytes in front of the pixels: 16 of name, 8 of size and 16 of offsets. The
// offsets count from the start of this texture record.
miptex_header MapLoad::ReadMiptexHeader(Reader& texture) const {
    miptex_header header;
    header.file_name = texture.text(kMiptexNameSize);
    Com_StrCopyTo(header.name, header.file_name.c_str());
    // Lower case makes the prefix tests in this file, such as those for "sky" and "snow",
    // independent of how the map spells a name.
    for (char& c : header.name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    header.width = texture.u32();
    header.height = texture.u32();
    for (std::uint32_t& offset : header.offsets) offset = texture.u32();
    return header;
}

texture_t* MapLoad::NewTexture(const miptex_header& header) const {
    // Zero passes this test, as 0 % 16 is 0, and is caught by the next one.
    if (header.width % kTextureAlign || header.height % kTextureAlign)
        Host_Error("Texture %s is not 16 aligned", header.name);
    if (header.width == 0 || header.height == 0 || header.width > kMaxTextureSide ||
        header.height > kMaxTextureSide)
        Fault("texture %s has a bad size (%u x %u)", header.name, header.width, header.height);
    texture_t* tx = Alloc<texture_t>(1);
    std::memcpy(tx->name, header.name, sizeof tx->name);
    tx->width = static_cast<std::int32_t>(header.width);
    tx->height = static_cast<std::int32_t>(header.height);
    tx->rscript = R_RscriptFind(tx->name);
    // -1 stands for no fullbright layer until one is uploaded.
    tx->fullbright = -1;
    return tx;
}

// Level 0 of a texture inside the map, or null when the map leaves it out.
const std::uint8_t* MapLoad::Level0(const Reader& texture, const miptex_header& header) const {
    if (header.offsets[0] == 0) return nullptr;
    // The area is computed in 64 bits and the whole level is taken as one range, so callers can
    // read width * height bytes from the pointer.
    return texture.sub(header.offsets[0], static_cast<std::int64_t>(header.width) * header.height).data();
}

void MapLoad::UploadNoTexture(texture_t* tx) const {
    // The record takes the placeholder's size because the pixels uploaded below are the
    // placeholder's, not the map's.
    tx->width = r_notexture_mip->width;
    tx->height = r_notexture_mip->height;
    char identifier[kTextureIdentifierSize] = "notexture";
    tx->gl_texturenum =
        GL_LoadTexture(identifier, tx->width, tx->height, r_notexture_levels[0], true, false, 1);
}

// An RGBA replacement at its own size; the record keeps the map's size for the texture axes.
void MapLoad::UploadImage(texture_t* tx, std::uint8_t* pixels, int width, int height) const {
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The scan ends at the first pixel that isn't fully opaque, and the flag it sets decides how
    // the texture is uploaded.
    for (std::size_t i = 0; i < count && !tx->transparent; ++i)
        if (pixels[kRgba * i + 3] < kOpaque) tx->transparent = 1;
    char identifier[kTextureIdentifierSize];
    Com_StrCopyTo(identifier, tx->name);
    tx->gl_texturenum = GL_LoadTexture(identifier, width, height, pixels, true, tx->transparent != 0, kRgba);
}

void MapLoad::LoadLuma(texture_t* tx) const {
    std::uint8_t* luma = SearchIMAGE(Com_Format("%s_luma", tx->name), false);
    if (!luma) return;
    // Copied at once, since the size arrives in globals that the next image load overwrites.
    const int width = image_width, height = image_height;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = luma + kRgba * i;
        // Dark pixels become clear black, so that filtering does not bleed their colour.
        if (p[0] + p[1] + p[2] <= kLumaDarkest) p[0] = p[1] = p[2] = p[3] = 0;
    }
    char identifier[kTextureIdentifierSize];
    // The prefix gives the layer an identifier of its own, so it can't be taken for the base
    // texture of the same name.
    std::snprintf(identifier, sizeof identifier, "fbrm_%s", tx->name);
    tx->fullbright = GL_LoadTexture(identifier, width, height, luma, true, true, kRgba);
    Image_Free(luma);
}

void MapLoad::SetSkyFlags(texture_t* tx) const {
    tx->special = 1;
    if (StartsWith(tx->name, "skyrain")) tx->sky_rain = 1;
    if (StartsWith(tx->name, "skylight")) tx->sky_light = 1;
    if (StartsWith(tx->name, "skysnow")) tx->sky_snow = 1;
}

const char* ThemeFolder() {
    // Used only for the debug messages below; the lookups themselves get just the texture's name.
    return Cvar_Lookup("gl_themefolder") ? Cvar_TextOf("gl_themefolder") : "textures";
}

// The textures lump: a count, one offset a texture (-1 absent), then the textures. Both
// versions walk it alike and differ only in how one texture's pixels are found.
template <typename LoadOne>
void MapLoad::ForEachTexture(LoadOne load_one) {
    Reader lump = RawLump(kLumpTextures);
    // Cleared first, so a map with an empty lump is left with a null table, which LoadTexinfo
    // tests for.
    mod_->textures = nullptr;
    mod_->numtextures = 0;
    if (lump.size() == 0) return;
    const std::int32_t count = lump.i32();
    // The offset table has to fit in what is left of the lump. A 100-byte lump has 96 bytes after
    // the count, so it can list at most 24 textures.
    lump.check(count >= 0 && static_cast<std::size_t>(count) <= lump.remaining() / 4, "bad texture count");
    if (count == 0) return;
    mod_->numtextures = count;
    mod_->textures = Alloc<texture_t*>(count);
    for (int i = 0; i < count; ++i) {
        const std::int32_t offset = lump.i32();
        // The entry stays null. BuildAnimations skips it and LoadTexinfo puts the placeholder in
        // its place.
        if (offset == kAbsentTexture) continue;
        // A record doesn't state its own length, so its range runs to the end of the lump.
        Reader texture = lump.sub(offset, static_cast<std::int64_t>(lump.size()) - offset);
        const miptex_header header = ReadMiptexHeader(texture);
        texture_t* tx = NewTexture(header);
        mod_->textures[i] = tx;
        load_one(tx, texture, header);
    }
    // Runs after the loop because an animation's frames may stand in the table in any order.
    BuildAnimations();
}

void MapLoad::Mod_LoadTexturesK1() {
    ForEachTexture([this](texture_t* tx, const Reader& texture, const miptex_header& header) {
        if (debug_textures_open.value != 0)
            Con_Write("Loading %s for K1\n", Com_Format("%s/%s", ThemeFolder(), tx->name));
        LoadTextureK1(tx, header, Level0(texture, header));
    });
}

// Tries the sources in turn: a replacement image, the map's own sky, the map's other pixels and
// last the placeholder. data is null when the map holds only the name.
void MapLoad::LoadTextureK1(texture_t* tx, const miptex_header& header, const std::uint8_t* data) {
    const bool sky = StartsWith(tx->name, "sky");
    if (std::uint8_t* image = SearchIMAGE(tx->name, false)) {
        // Only an image of exactly 256 x 128 is handed to the sky builder. A sky replacement of
        // any other size is uploaded like an ordinary texture.
        if (sky && image_width == kSkyWidth && image_height == kSkyHeight) {
            tx->width = image_width;
            tx->height = image_height;
            if (map_loader_hooks.build_sky_textures) map_loader_hooks.build_sky_textures(image, kRgba);
            SetSkyFlags(tx);
        } else {
            UploadImage(tx, image, image_width, image_height);
        }
        Image_Free(image);
        // LoadLuma loads an image of its own and so changes image_width and image_height; it has
        // to come after the last use of the replacement's size.
        LoadLuma(tx);
    } else if (sky && data && tx->width == kSkyWidth && tx->height == kSkyHeight) {
        // The second argument is the number of bytes a pixel: 1 for the map's palette indices, 4
        // for the RGBA replacement above.
        if (map_loader_hooks.build_sky_textures) map_loader_hooks.build_sky_textures(data, 1);
        SetSkyFlags(tx);
    } else if (data) {
        tx->special = 1;
        if (StartsWith(tx->name, "*lava_fx")) tx->lava_fx = 1;
        if (StartsWith(tx->name, "*tele_fx")) tx->tele_fx = 1;
        if (StartsWith(tx->name, "*waterfx")) tx->water_fx = 1;
        if (StartsWith(tx->name, "*no_draw")) tx->no_draw = 1;
        const int count = tx->width * tx->height;
        // A copy, because the pixels are edited below and the map data is read-only.
        std::vector<std::uint8_t> pixels(data, data + count);
        // Name, size and checksum must all match before the picture is touched. The last row, at
        // byte 31 * 32 = 992, is then copied over the first.
        if (header.file_name == "shot1sid" && tx->width == kShot1sidSide && tx->height == kShot1sidSide &&
            Crc_BlockChecksum(pixels.data(), pixels.size()) == kShot1sidCrc)
            std::memcpy(pixels.data(), pixels.data() + (kShot1sidSide - 1) * kShot1sidSide, kShot1sidSide);
        // Decided before the first upload but after the row above is replaced, so the test sees
        // the pixels that are really used.
        const bool fullbrights = std::strncmp(tx->name, kNoFullbrightPrefix, kNoFullbrightCompared) != 0 &&
                                 Mod_HasFullbrightPixels(pixels.data(), count);
        char identifier[kTextureIdentifierSize];
        Com_StrCopyTo(identifier, tx->name);
        tx->gl_texturenum = GL_LoadTexture(identifier, tx->width, tx->height, pixels.data(), true, false, 1);
        if (fullbrights) {
            // The same buffer now becomes the glow layer: every index below the fullbright range
            // turns transparent. This must follow the base upload, which needs the original
            // indices.
            for (std::uint8_t& p : pixels)
                if (p < kFirstFullbrightIndex) p = kTransparentPaletteIndex;
            std::snprintf(identifier, sizeof identifier, "fbrm_%s", tx->name);
            tx->fullbright = GL_LoadTexture(identifier, tx->width, tx->height, pixels.data(), true, true, 1);
        }
    } else {
        UploadNoTexture(tx);
    }

    // The four effect prefixes are 8 characters long, so a colour starts at name[8]. The tests run
    // from left to right and stop at the NUL of a shorter name.
    if ((tx->lava_fx || tx->tele_fx || tx->water_fx || tx->no_draw) &&
        std::isdigit(static_cast<unsigned char>(tx->name[8])) && tx->name[9] && tx->name[10]) {
        // Each digit is scaled by 25: "*lava_fx930" gives 225, 75, 0.
        tx->fx_colour[0] = (tx->name[8] - '0') * kEffectColourStep;
        tx->fx_colour[1] = (tx->name[9] - '0') * kEffectColourStep;
        tx->fx_colour[2] = (tx->name[10] - '0') * kEffectColourStep;
    }
    // Snow textures lose their fullbright layer even if one was uploaded above.
    if (StartsWith(tx->name, "snow")) tx->fullbright = -1;
}

void MapLoad::Mod_LoadTexturesHL() {
    ForEachTexture([this](texture_t* tx, const Reader& texture, const miptex_header& header) {
        if (debug_textures_open.value != 0) Con_Write("%s\n", Com_Format("%s/%s", ThemeFolder(), tx->name));
        LoadTextureHL(tx, texture, header);
    });
}

// Tries a replacement image, then pixels stored in the map, then the wad files, then the
// placeholder. Unlike the K1 path it makes no luma layer.
void MapLoad::LoadTextureHL(texture_t* tx, const Reader& texture, const miptex_header& header) {
    if (std::uint8_t* image = SearchIMAGE(tx->name, false)) {
        UploadImage(tx, image, image_width, image_height);
        Image_Free(image);
        return;
    }
    // A leading '{' marks a texture with see-through parts, which the upload has to be told about.
    tx->transparent = tx->name[0] == '{' ? 1 : 0;
    std::uint8_t* rgba = nullptr;
    if (header.offsets[0] != 0) {
        rgba = W_MiptexToRGBA(texture.data(), texture.size(), mod_->name);
        if (rgba) tx->special = 1;
    }
    // Reached both when the map holds only the name and when its pixels couldn't be converted.
    if (!rgba) {
        rgba = W_GetTexture(tx->name);
        if (rgba) {
            // The record takes the size of the wad's picture here, whereas a replacement image
            // leaves the map's size in place.
            tx->width = image_width;
            tx->height = image_height;
        }
    }
    if (!rgba) {
        UploadNoTexture(tx);
        return;
    }
    char identifier[kTextureIdentifierSize];
    Com_StrCopyTo(identifier, tx->name);
    tx->gl_texturenum =
        GL_LoadTexture(identifier, image_width, image_height, rgba, true, tx->transparent != 0, kRgba);
    Image_Free(rgba);
}

// The frame of an animated texture ("+0name" .. "+9name", and "+aname" .. "+jname" for the
// alternate sequence): 0..9 main, 10..19 alternate.
int AnimFrame(const texture_t* tx) {
    int c = static_cast<unsigned char>(tx->name[1]);
    // Names are folded to upper case so that one range test serves both spellings: "+bfan" gives
    // 'B' and so frame 11.
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'J') return kMaxAnimFrames + c - 'A';
    Host_Error("Bad animating texture %s", tx->name);
}

// Links the '+' textures that share a name after the second character into rings, one for the main
// frames and one for the alternates.
void MapLoad::BuildAnimations() const {
    texture_t** textures = mod_->textures;
    for (int i = 0; i < mod_->numtextures; ++i) {
        texture_t* tx = textures[i];
        // A texture that already has a successor was linked when an earlier member of its group
        // was met.
        if (!tx || tx->name[0] != '+' || tx->anim_next) continue;
        texture_t* anims[kMaxAnimFrames] = {};
        texture_t* altanims[kMaxAnimFrames] = {};
        int max = 0, altmax = 0;
        // Starting at i is enough, since an earlier member would have begun the group itself.
        for (int j = i; j < mod_->numtextures; ++j) {
            texture_t* other = textures[j];
            if (!other || other->name[0] != '+' || std::strcmp(other->name + 2, tx->name + 2) != 0) continue;
            const int frame = AnimFrame(other);
            if (frame < kMaxAnimFrames) {
                anims[frame] = other;
                // max is the highest frame number plus one, not the number of textures found.
                if (frame + 1 > max) max = frame + 1;
            } else {
                altanims[frame - kMaxAnimFrames] = other;
                if (frame - kMaxAnimFrames + 1 > altmax) altmax = frame - kMaxAnimFrames + 1;
            }
        }
        for (int j = 0; j < max; ++j) {
            texture_t* frame = anims[j];
            if (!frame) continue;
            // Each frame lasts two steps. With three frames the total is 6, frame 1 covers steps 2
            // and 3, and frame 2 links back to frame 0.
            frame->anim_total = max * kAnimCycle;
            frame->anim_min = j * kAnimCycle;
            frame->anim_max = (j + 1) * kAnimCycle;
            frame->anim_next = anims[(j + 1) % max];
            // Every main frame points at the first alternate, and the loop below points the
            // alternates back at main frame 0, so either sequence can be entered from any frame of
            // the other.
            if (altmax) frame->alternate_anims = altanims[0];
        }
        for (int j = 0; j < altmax; ++j) {
            texture_t* frame = altanims[j];
            if (!frame) continue;
            frame->anim_total = altmax * kAnimCycle;
            frame->anim_min = j * kAnimCycle;
            frame->anim_max = (j + 1) * kAnimCycle;
            frame->anim_next = altanims[(j + 1) % altmax];
            if (max) frame->alternate_anims = anims[0];
        }
    }
}

// Leaves three bytes a sample in lightdata, either from a .lit file beside the map or by widening
// the grey lump.
void MapLoad::Mod_LoadLitFile() {
    mod_->lightdata = nullptr;
    mod_->lightdata_size = 0;
    const Reader grey = RawLump(kLumpLighting);
    char base[kModelNameSize];
    Com_CutExtension(mod_->name, base, sizeof base);
    char litname[kModelNameSize + 8];
    std::snprintf(litname, sizeof litname, "%s.lit", base);
    // The size the colour data must have: one R, G, B triple for each grey byte of the map.
    const std::int64_t rgb_size = 3 * static_cast<std::int64_t>(grey.size());

    {
        // Unless keep() is reached, leaving this block gives back the hunk space that the .lit
        // file took, so a refused file costs nothing.
        HunkMark mark;
        if (const std::uint8_t* lit = Com_LoadToHunk(litname)) {
            const int lit_size = com_loadsize;
            // The length is tested before the magic, and the full 8-byte header before the
            // version, so no step reads beyond a short file.
            if (lit_size < static_cast<int>(sizeof kLitMagic) ||
                std::memcmp(lit, kLitMagic, sizeof kLitMagic) != 0) {
                Con_Write("Corrupt .lit file (old version?), ignoring\n");
            } else if (lit_size < kLitHeaderSize) {
                Con_Write("%s is too short for the light of %s, ignoring\n", litname, mod_->name);
            } else {
                Reader header(lit, static_cast<std::size_t>(lit_size), litname);
                header.skip(sizeof kLitMagic);
                const std::int32_t version = header.i32();
                if (version != kLitVersion) {
                    Con_Write("Unknown .lit file version (%d)\n", version);
                } else if (lit_size - kLitHeaderSize < rgb_size) {
                    Con_Write("%s is too short for the light of %s, ignoring\n", litname, mod_->name);
                } else {
                    Con_DevWrite("%s loaded", litname);
                    // Points past the header into the loaded file itself, so that file must stay
                    // on the hunk; hence mark.keep() below.
                    mod_->lightdata = const_cast<std::uint8_t*>(lit) + kLitHeaderSize;
                    // Only the size the map calls for is recorded, even when the .lit file is
                    // longer.
                    mod_->lightdata_size = static_cast<std::int32_t>(rgb_size);
                    mark.keep();
                    return;
                }
            }
        }
    }

    if (grey.size() == 0) return;
    auto* out = static_cast<std::uint8_t*>(Hunk_AllocName(static_cast<int>(rgb_size), litname));
    // A grey sample g becomes g, g, g, which gives both sources the same layout and lets
    // SetSamples scale offsets by 3 for either.
    for (std::size_t i = 0; i < grey.size(); ++i)
        out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = grey.data()[i];
    mod_->lightdata = out;
    mod_->lightdata_size = static_cast<std::int32_t>(rgb_size);
}

// HL maps already store three bytes a sample, so their lump is copied unchanged and no .lit file
// is looked for.
void MapLoad::LoadLighting() {
    if (!hl_) {
        Mod_LoadLitFile();
        return;
    }
    Reader lump = RawLump(kLumpLighting);
    mod_->lightdata = nullptr;
    mod_->lightdata_size = 0;
    if (lump.size() == 0) return;
    char name[64];
    std::snprintf(name, sizeof name, "%s lightmaps", mod_loadname);
    mod_->lightdata = static_cast<std::uint8_t*>(Hunk_AllocName(static_cast<int>(lump.size()), name));
    lump.bytes(mod_->lightdata, lump.size());
    mod_->lightdata_size = static_cast<std::int32_t>(lump.size());
}

void MapLoad::LoadPlanes() {
    int count = 0;
    Reader in = Lump(kLumpPlanes, kPlaneRecord, count);
    // Room for twice the planes in the file, though numplanes counts just those read. The second
    // half stays zeroed.
    mplane_t* out = Alloc<mplane_t>(2 * count);
    mod_->planes = out;
    mod_->numplanes = count;
    for (int i = 0; i < count; ++i) {
        mplane_t& plane = out[i];
        plane.normal = in.vec3();
        plane.dist = in.f32();
        // The file has 32 bits here, but only the lowest byte is kept.
        plane.type = static_cast<unsigned char>(in.i32());
        plane.signbits = Math_SignBits(plane.normal);
    }
}

void MapLoad::LoadTexinfo() {
    int count = 0;
    Reader in = Lump(kLumpTexInfo, kTexInfoRecord, count);
    mtexinfo_t* out = Alloc<mtexinfo_t>(count);
    mod_->texinfo = out;
    mod_->numtexinfo = count;
    for (int i = 0; i < count; ++i) {
        mtexinfo_t& info = out[i];
        for (auto& axis : info.vecs)
            for (float& v : axis) v = in.f32();
        // The mean length of the two axes without their offsets, which is how many texels the
        // texture moves for one world unit.
        const float length = (Math_Length({info.vecs[0][0], info.vecs[0][1], info.vecs[0][2]}) +
                              Math_Length({info.vecs[1][0], info.vecs[1][1], info.vecs[1][2]})) /
                             2;
        // The more a texture is stretched, the higher the value: a mean length of 1 gives 1, 0.5
        // gives 2, 0.4 gives 3 and 0.25 gives 4.
        info.mipadjust = length < 0.32f ? 4 : length < 0.49f ? 3 : length < 0.99f ? 2 : 1;
        const std::int32_t miptex = in.i32();
        info.flags = in.i32();
        // Without a texture table the index can't be checked and isn't used; the placeholder below
        // takes over.
        if (mod_->textures) {
            if (miptex < 0 || miptex >= mod_->numtextures) Host_Error("miptex >= loadmodel->numtextures");
            info.texture = mod_->textures[miptex];
        }
        if (!info.texture) {
            // After this no texture pointer is null, and LoadFaces counts on that when it reads
            // the name.
            info.texture = r_notexture_mip;
            info.flags = 0;
        }
    }
}

// Projects the face's corners onto both texture axes and widens the range to whole light samples.
// The face's edges and texture info must be checked beforehand, as both are followed here.
void MapLoad::CalcSurfaceExtents(msurface_t* surface, bool check_size) const {
    double mins[2] = {kExtentStartMin, kExtentStartMin};
    double maxs[2] = {kExtentStartMax, kExtentStartMax};
    const mtexinfo_t* tex = surface->texinfo;
    for (int i = 0; i < surface->numedges; ++i) {
        const Vec3& v = Mod_SurfaceVertex(*mod_, *surface, i);
        for (int j = 0; j < 2; ++j) {
            const double value = static_cast<double>(v.x) * tex->vecs[j][0] +
                                 static_cast<double>(v.y) * tex->vecs[j][1] +
                                 static_cast<double>(v.z) * tex->vecs[j][2] + tex->vecs[j][3];
            // Two separate tests, because the first corner has to replace both starting values.
            if (value < mins[j]) mins[j] = value;
            if (value > maxs[j]) maxs[j] = value;
        }
    }
    for (int i = 0; i < 2; ++i) {
        // A range from 5 to 70 widens to 0 to 80, which gives texturemins 0 and extents 80, so 80
        // / 16 + 1 = 6 samples.
        const double low = std::floor(mins[i] / kLightSampleSize) * kLightSampleSize;
        const double extent = std::ceil(maxs[i] / kLightSampleSize) * kLightSampleSize - low;
        // Both are kept in 16 bits; texture axes from a bad file may put them anywhere.
        if (!(low >= INT16_MIN && low <= INT16_MAX && extent >= 0 && extent <= INT16_MAX))
            Host_Error("Bad surface extents");
        surface->texturemins[i] = static_cast<std::int16_t>(low);
        surface->extents[i] = static_cast<std::int16_t>(extent);
        // Textures flagged special may exceed the size limit, and so may liquids, for which
        // check_size is false.
        if (check_size && !(tex->flags & TEX_SPECIAL) && surface->extents[i] > kMaxSurfaceExtent)
            Host_Error("Bad surface extents");
    }
}

// Needs the final flags and extents, so LoadFaces calls it after both are set.
void MapLoad::SetSamples(msurface_t* surface, int face, std::int32_t light_offset) const {
    surface->samples = nullptr;
    if (light_offset == kNoLight || !mod_->lightdata) return;
    // K1 offsets count grey samples while lightdata holds three bytes for each, so offset 100
    // becomes byte 300. HL offsets already count bytes.
    const std::int64_t start = static_cast<std::int64_t>(light_offset) * (hl_ ? 1 : 3);
    const bool inside = light_offset >= 0 && start <= mod_->lightdata_size;
    if (surface->flags & SURF_DRAWTILED) {
        // Sky and liquids have no lightmap: a pointer that leads nowhere is dropped.
        if (inside && start < mod_->lightdata_size) surface->samples = mod_->lightdata + start;
        return;
    }
    // The list of styles ends at the first 255 or when all slots are used.
    int styles = 0;
    while (styles < kMaxLightStyles && surface->styles[styles] != kNoLightStyle) ++styles;
    // Extents of 80 and 32 give 6 * 3 = 18 samples. With two styles the face needs 18 * 2 * 3 =
    // 108 bytes, all of which must lie inside the light data.
    const std::int64_t texels = static_cast<std::int64_t>(surface->extents[0] / kLightSampleSize + 1) *
                                (surface->extents[1] / kLightSampleSize + 1);
    if (!inside || start + styles * texels * 3 > mod_->lightdata_size)
        Fault("the light of face %d lies outside the light data", face);
    surface->samples = mod_->lightdata + start;
}

void MapLoad::LoadFaces() {
    int count = 0;
    Reader in = Lump(kLumpFaces, kFaceRecord, count);
    msurface_t* out = Alloc<msurface_t>(count);
    mod_->surfaces = out;
    mod_->numsurfaces = count;
    for (int i = 0; i < count; ++i) {
        msurface_t* surface = &out[i];
        const std::int16_t plane = in.i16();
        const std::int16_t side = in.i16();
        surface->firstedge = in.i32();
        surface->numedges = in.i16();
        const std::int16_t texinfo = in.i16();
        for (std::uint8_t& style : surface->styles) style = in.u8();
        const std::int32_t light_offset = in.i32();

        if (plane < 0 || plane >= mod_->numplanes)
            Fault("face %d names plane %d of %d", i, plane, mod_->numplanes);
        if (texinfo < 0 || texinfo >= mod_->numtexinfo)
            Fault("face %d names texture info %d of %d", i, texinfo, mod_->numtexinfo);
        // Must pass before CalcSurfaceExtents, which walks these edges. The sum is formed in 64
        // bits so that a huge firstedge can't wrap around.
        if (surface->firstedge < 0 || surface->numedges < 0 ||
            static_cast<std::int64_t>(surface->firstedge) + surface->numedges > mod_->numsurfedges)
            Fault("face %d has edges %d + %d of %d", i, surface->firstedge, surface->numedges,
                  mod_->numsurfedges);
        // Any non-zero side means that the face looks against its plane's normal.
        surface->flags = side ? SURF_PLANEBACK : 0;
        surface->plane = mod_->planes + plane;
        surface->texinfo = mod_->texinfo + texinfo;

        const char* name = surface->texinfo->texture->name;
        const bool sky = StartsWith(name, "sky");
        // Names are tested from sky downwards and the first match wins, so a face gets only one of
        // these kinds.
        const bool liquid = !sky && (name[0] == '*' || name[0] == '!');
        // A liquid's extents are replaced below, so its size never counts against it.
        CalcSurfaceExtents(surface, !liquid);
        if (sky) {
            surface->flags |= SURF_DRAWSKY | SURF_DRAWTILED;
        } else if (StartsWith(name, "window02_1") || StartsWith(name, "mirror")) {
            surface->flags |= SURF_MIRROR;
        } else if (StartsWith(name, "grx_")) {
            surface->flags |= SURF_LAYERED;
        } else if (liquid) {
            surface->flags |= SURF_DRAWTURB | SURF_DRAWTILED;
            for (int j = 0; j < 2; ++j) {
                // Liquids get a fixed range of 16384 centred on zero, in place of the one measured
                // above.
                surface->extents[j] = 16384;
                surface->texturemins[j] = -8192;
            }
        }
        // Called after the flags are set, because sky and liquid faces take a more lenient branch
        // there.
        SetSamples(surface, i, light_offset);
        // Runs last for a face and finds the map through loadmodel, which must therefore still be
        // this load's slot.
        if (sky || liquid) GL_SplitWarpSurface(surface);
    }
}

void MapLoad::LoadMarksurfaces() {
    int count = 0;
    Reader in = Lump(kLumpMarkSurfaces, kMarkSurfaceRecord, count);
    msurface_t** out = Alloc<msurface_t*>(count);
    mod_->marksurfaces = out;
    mod_->nummarksurfaces = count;
    for (int i = 0; i < count; ++i) {
        // The index is a signed 16-bit value, so a mark can reach faces 0 to 32767 at most.
        const std::int16_t index = in.i16();
        if (index < 0 || index >= mod_->numsurfaces) Host_Error("Mod_ParseMarksurfaces: bad surface number");
        out[i] = mod_->surfaces + index;
    }
}

void MapLoad::LoadVisibility() {
    Reader lump = RawLump(kLumpVisibility);
    mod_->visdata = nullptr;
    mod_->visdata_size = 0;
    if (lump.size() == 0) return;
    // The data is kept as the file packs it; LoadLeafs only points compressed_vis into it.
    mod_->visdata = static_cast<std::uint8_t*>(Hunk_AllocName(static_cast<int>(lump.size()), mod_loadname));
    lump.bytes(mod_->visdata, lump.size());
    mod_->visdata_size = static_cast<std::int32_t>(lump.size());
}

void MapLoad::LoadLeafs() {
    int count = 0;
    Reader in = Lump(kLumpLeafs, kLeafRecord, count);
    mleaf_t* out = Alloc<mleaf_t>(count);
    mod_->leafs = out;
    mod_->numleafs = count;
    // Kept apart from numleafs, which SetupSubmodels later replaces with each submodel's visible
    // leaf count.
    leaf_records_ = count;
    for (int i = 0; i < count; ++i) {
        mleaf_t& leaf = out[i];
        leaf.contents = in.i32();
        const std::int32_t vis = in.i32();
        for (float& bound : leaf.minmaxs) bound = in.i16();
        const std::int16_t first = in.i16();
        const std::int16_t marks = in.i16();
        for (std::uint8_t& level : leaf.ambient_sound_level) level = in.u8();

        // Hull 0 keeps a leaf's contents in a 16-bit child, and only negative values end a walk.
        if (leaf.contents >= 0 || leaf.contents < INT16_MIN)
            Fault("leaf %d has contents %d", i, leaf.contents);
        // With an offset of -1, or in a map without visibility data, compressed_vis stays null.
        if (vis != -1 && mod_->visdata) {
            if (vis < 0 || vis >= mod_->visdata_size)
                Fault("leaf %d has visibility at %d of %d", i, vis, mod_->visdata_size);
            leaf.compressed_vis = mod_->visdata + vis;
        }
        // Both values have 16 bits and are added as int, so the sum can't overflow.
        if (first < 0 || marks < 0 || first + marks > mod_->nummarksurfaces)
            Fault("leaf %d lists surfaces %d + %d of %d", i, first, marks, mod_->nummarksurfaces);
        leaf.firstmarksurface = mod_->marksurfaces + first;
        leaf.nummarksurfaces = marks;
        // Marks the faces of every leaf that isn't empty, not just those in water. A face listed
        // by several leafs is marked if any one of them qualifies.
        if (leaf.contents != CONTENTS_EMPTY)
            for (int j = 0; j < marks; ++j) leaf.firstmarksurface[j]->flags |= SURF_UNDERWATER;
    }
}

void MapLoad::LoadNodes() {
    int count = 0;
    Reader in = Lump(kLumpNodes, kNodeRecord, count);
    mnode_t* out = Alloc<mnode_t>(count);
    mod_->nodes = out;
    mod_->numnodes = count;
    // Children always come after their node and no node has two parents, so every walk down
    // the tree ends, and visits each node once.
    std::vector<bool> has_parent(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        mnode_t& node = out[i];
        const std::int32_t plane = in.i32();
        if (plane < 0 || plane >= mod_->numplanes)
            Fault("node %d names plane %d of %d", i, plane, mod_->numplanes);
        node.plane = mod_->planes + plane;
        for (mnode_t*& child : node.children) {
            const int index = in.i16();
            if (index >= 0) {
                // Node 4 may name only nodes 5 and up. This also keeps the root from being
                // anyone's child.
                if (index <= i || index >= count || has_parent[static_cast<std::size_t>(index)])
                    Fault("node %d has a bad child node %d", i, index);
                has_parent[static_cast<std::size_t>(index)] = true;
                child = out + index;
            } else {
                // Negative children are leafs, counted down from -1: -1 is leaf 0 and -3 is leaf
                // 2.
                const int leaf = -1 - index;
                if (leaf >= leaf_records_) Fault("node %d names leaf %d of %d", i, leaf, leaf_records_);
                // Leafs and nodes hang in the same child pointers, so contents and parent must sit
                // at the same place in both structs. Test contents before using any node field.
                child = reinterpret_cast<mnode_t*>(mod_->leafs + leaf);
            }
        }
        for (float& bound : node.minmaxs) bound = in.i16();
        node.firstsurface = in.u16();
        node.numsurfaces = in.u16();
        if (node.firstsurface + node.numsurfaces > mod_->numsurfaces)
            Fault("node %d has surfaces %d + %d of %d", i, node.firstsurface, node.numsurfaces,
                  mod_->numsurfaces);
    }
    if (count == 0) return;
    // Parents, from the root down: front subtrees first, as a recursive walk would go.
    std::vector<mnode_t*> stack{out};
    out->parent = nullptr;
    while (!stack.empty()) {
        mnode_t* node = stack.back();
        stack.pop_back();
        // Side 1 is pushed first so that side 0 is popped first.
        for (int side = 1; side >= 0; --side) {
            mnode_t* child = node->children[side];
            // Leafs get a parent as well. A leaf named by several nodes keeps the one visited
            // last.
            child->parent = node;
            // Nodes keep the zero contents they were allocated with, while LoadLeafs made sure
            // that a leaf's are negative.
            if (child->contents == kNodeContents) stack.push_back(child);
        }
    }
}

void MapLoad::LoadClipnodes() {
    int count = 0;
    Reader in = Lump(kLumpClipNodes, kClipNodeRecord, count);
    mclipnode_t* out = Alloc<mclipnode_t>(count);
    mod_->clipnodes = out;
    mod_->numclipnodes = count;
    const hull_box* boxes = hl_ ? kHullsHL : kHullsK1;
    // Hulls 1 and up share one node array and one plane array. They differ in their boxes and,
    // once SetupSubmodels has run, in their first node.
    for (int h = 1; h < kMaxMapHulls; ++h) {
        hull_t& hull = mod_->hulls[h];
        hull.clipnodes = out;
        hull.firstclipnode = 0;
        hull.lastclipnode = count - 1;
        hull.planes = mod_->planes;
        hull.clip_mins = boxes[h].mins;
        hull.clip_maxs = boxes[h].maxs;
        if (hl_) hull.clip_size = boxes[h].size;
    }
    for (int i = 0; i < count; ++i) {
        out[i].planenum = in.i32();
        if (out[i].planenum < 0 || out[i].planenum >= mod_->numplanes)
            Fault("clip node %d names plane %d of %d", i, out[i].planenum, mod_->numplanes);
        for (std::int16_t& child : out[i].children) {
            child = in.i16();
            // A later node or a contents value: a trace can only go down.
            if (child >= 0 && (child <= i || child >= count))
                Fault("clip node %d has a bad child %d", i, child);
        }
    }
}

void MapLoad::LoadSubmodels() {
    int count = 0;
    Reader in = Lump(kLumpModels, kModelRecord, count);
    if (count == 0) Fault("has no world model");
    dmodel_t* out = Alloc<dmodel_t>(count);
    mod_->submodels = out;
    mod_->numsubmodels = count;
    // Leaf 0 isn't counted, so 500 leafs allow 499, and a visibility row limits the number
    // further. Without any leafs the limit is -1, which refuses the first submodel.
    const std::int64_t most_leafs =
        std::min<std::int64_t>(leaf_records_ - 1, static_cast<std::int64_t>(kVisRowSize) * 8);
    for (int i = 0; i < count; ++i) {
        dmodel_t& model = out[i];
        // The box grows by one unit on every side.
        model.mins = in.vec3() - Vec3{1, 1, 1};
        model.maxs = in.vec3() + Vec3{1, 1, 1};
        model.origin = in.vec3();
        for (std::int32_t& head : model.headnode) head = in.i32();
        model.visleafs = in.i32();
        model.firstface = in.i32();
        model.numfaces = in.i32();
        // A map without nodes has nothing to check this head against, so the test is left out.
        if (mod_->numnodes > 0 && (model.headnode[0] < 0 || model.headnode[0] >= mod_->numnodes))
            Fault("submodel %d starts at node %d of %d", i, model.headnode[0], mod_->numnodes);
        // A version-29 map has no fourth hull: its hull 3 is hull 1 (see SetupSubmodels).
        for (int h = 1; h < (hl_ ? kMaxMapHulls : kMaxMapHulls - 1); ++h)
            if (model.headnode[h] >= mod_->numclipnodes)
                Fault("submodel %d starts hull %d at clip node %d of %d", i, h, model.headnode[h],
                      mod_->numclipnodes);
        if (model.visleafs < 0 || model.visleafs > most_leafs)
            Fault("submodel %d sees %d leafs of %lld", i, model.visleafs, static_cast<long long>(most_leafs));
        if (model.firstface < 0 || model.numfaces < 0 ||
            static_cast<std::int64_t>(model.firstface) + model.numfaces > mod_->numsurfaces)
            Fault("submodel %d has faces %d + %d of %d", i, model.firstface, model.numfaces,
                  mod_->numsurfaces);
    }
}

// Makes one clip node for each drawing node at the same index, so headnode[0] serves both trees.
// Runs after LoadNodes and LoadLeafs, as it follows the child pointers.
void MapLoad::MakeHull0() {
    const int count = mod_->numnodes;
    mclipnode_t* out = Alloc<mclipnode_t>(count);
    hull_t& hull = mod_->hulls[0];
    hull.clipnodes = out;
    hull.firstclipnode = 0;
    hull.lastclipnode = count - 1;
    hull.planes = mod_->planes;
    const bool maphack = Com_FindArg("-maphack") != 0;
    for (int i = 0; i < count; ++i) {
        const mnode_t& node = mod_->nodes[i];
        // Subtracting the array's start turns the pointer back into the index that clip nodes use.
        out[i].planenum = static_cast<std::int32_t>(node.plane - mod_->planes);
        for (int side = 0; side < 2; ++side) {
            const mnode_t* child = node.children[side];
            if (child->contents == kNodeContents) {
                // The index fits in 16 bits because LoadNodes read it from a 16-bit child.
                out[i].children[side] = static_cast<std::int16_t>(child - mod_->nodes);
            } else if (maphack && node.firstsurface < mod_->numsurfaces &&
                       StartsWith(mod_->surfaces[node.firstsurface].texinfo->texture->name, "sky")) {
                // With -maphack, a leaf directly under a node whose first surface is sky counts as
                // sky, whatever its own contents are.
                out[i].children[side] = CONTENTS_SKY;
            } else {
                // LoadLeafs limited contents to the negative 16-bit range, so this cast loses
                // nothing.
                out[i].children[side] = static_cast<std::int16_t>(child->contents);
            }
        }
    }
}

// The distance from the origin to the farthest possible corner. Bounds of (-16, -16, -24) and (16,
// 16, 32) give the corner (16, 16, 32) and a radius of about 39.2.
float RadiusFromBounds(const Vec3& mins, const Vec3& maxs) {
    Vec3 corner;
    for (int i = 0; i < 3; ++i) corner[i] = std::fmax(std::fabs(mins[i]), std::fabs(maxs[i]));
    return Math_Length(corner);
}

void MapLoad::SetupSubmodels() {
    const int count = mod_->numsubmodels;
    // Every submodel needs a slot; a map with more than the table holds is refused before any
    // slot is taken.
    int missing = 0;
    // Submodel 0 is the map's own slot, so only "*1" and up need one.
    for (int i = 1; i < count; ++i) {
        const std::string name = "*" + std::to_string(i);
        bool known = false;
        // A slot of that name left by an earlier map is used again and takes no new space.
        for (int j = 0; j < mod_numknown && !known; ++j) known = name == mod_known[j].name;
        if (!known) ++missing;
    }
    if (mod_numknown + missing > MAX_MOD_KNOWN)
        Fault("mod_numknown == MAX_MOD_KNOWN (%d submodels do not fit)", count);

    modelslot_t* mod = mod_;
    for (int i = 0; i < count; ++i) {
        const dmodel_t& model = mod->submodels[i];
        // All slots share the node arrays, so a submodel is set apart by where each hull starts.
        mod->hulls[0].firstclipnode = model.headnode[0];
        for (int h = 1; h < kMaxMapHulls; ++h) {
            mod->hulls[h].firstclipnode = model.headnode[h];
            mod->hulls[h].lastclipnode = mod->numclipnodes - 1;
        }
        // Collision may pick hull 3 on any map; on version 29 that is hull 1.
        if (!hl_) mod->hulls[3] = mod->hulls[1];
        mod->firstmodelsurface = model.firstface;
        mod->nummodelsurfaces = model.numfaces;
        mod->mins = model.mins;
        mod->maxs = model.maxs;
        mod->radius = RadiusFromBounds(mod->mins, mod->maxs);
        mod->numleafs = model.visleafs;
        // The last submodel has no successor, so no slot is made after it.
        if (i == count - 1) break;
        char name[16];
        std::snprintf(name, sizeof name, "*%d", i + 1);
        modelslot_t* next = Mod_FindName(name);
        // The copy carries over everything loaded so far, and the next pass then replaces the
        // fields that differ. It also overwrites the name, which is why that is written again
        // right after.
        if (next != mod) *next = *mod;
        Com_StrCopyTo(next->name, name);
        // Moves on with each copy, so after a map with several submodels loadmodel is the last
        // submodel's slot and not the map's.
        loadmodel = next;
        mod = next;
    }
}

}  // namespace

// The arrays stored in the slot are hunk copies and don't point into data. After a wrong version
// this returns normally, so a caller has to look at numvertexes to notice it.
void Mod_LoadBrushModel(modelslot_t* slot, const std::uint8_t* data, int size) {
    loadmodel = slot;  // the surface splitter reads the load's arrays through it
    MapLoad(slot, data, size).Run();
}
