/*
 * Holds the renderer's console variables and the work done outside the normal frame: start-up, the
 * reset for a new map, recoloured player skins, two commands that render a run of views
 * themselves, and the fog-zone commands. R_Startup comes first, since it registers the variables
 * and reserves the texture numbers that R_TranslateSkin uploads to. R_ResetForNewMap drops
 * pointers into the last map before it has the new lightmaps built. The zone commands share the
 * zone variables: a zone file is a script that sets them, and saving writes them back in the same
 * form.
 */
#include "render/r_setup.h"

#include "assets/alias_k1.h"
#include "assets/model.h"
#include "assets/palette.h"
#include "assets/texture_manager.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"
#include "os/clock.h"
#include "os/error.h"
#include "platform/vid.h"
#include "render/particles/fx_pool.h"
#include "render/particles/sparks.h"
#include "render/r_frame.h"
#include "render/r_light.h"
#include "render/r_surface.h"
#include "render/r_textures.h"
#include "render/render.h"
#include "server/server.h"
#include "ui/screen.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

// clang-format off
cvar_rec r_norefresh("r_norefresh", "0");
cvar_rec r_drawviewmodel("r_drawviewmodel", "1");
cvar_rec r_shadows("r_shadows", "1", CVAR_ARCHIVE);
cvar_rec r_wateralpha("r_wateralpha", "1", CVAR_ARCHIVE);
cvar_rec r_dynamic("r_dynamic", "1");
cvar_rec r_drawflares("r_drawflares", "1");
cvar_rec r_mirroralpha("r_mirroralpha", "1", CVAR_ARCHIVE);
cvar_rec r_novis("r_novis", "0");
cvar_rec r_speeds("r_speeds", "0");
cvar_rec gl_finish("gl_finish", "0", CVAR_ARCHIVE);
cvar_rec gl_far("gl_far", "4096", CVAR_ARCHIVE);
cvar_rec gl_stencilshadows("gl_stencilshadows", "0", CVAR_ARCHIVE);
cvar_rec gl_clear("gl_clear", "1", CVAR_ARCHIVE);
cvar_rec gl_nocolors("gl_nocolors", "0");
cvar_rec gl_keeptjunctions("gl_keeptjunctions", "1");
cvar_rec gl_doubleeys("gl_doubleeys", "1");
cvar_rec gl_fogenable("gl_fogenable", "0", CVAR_ARCHIVE);
cvar_rec gl_fogstart("gl_fogstart", "50.0", CVAR_ARCHIVE);
cvar_rec gl_fogend("gl_fogend", "800.0", CVAR_ARCHIVE);
cvar_rec gl_fogred("gl_fogred", "0.6", CVAR_ARCHIVE);
cvar_rec gl_fogblue("gl_fogblue", "0.4", CVAR_ARCHIVE);
cvar_rec gl_foggreen("gl_foggreen", "0.5", CVAR_ARCHIVE);
cvar_rec gl_fogsky("gl_fogsky", "0", CVAR_ARCHIVE);
cvar_rec centerfade("centerfade", "0", CVAR_ARCHIVE);
cvar_rec sbar_alpha("sbar_alpha", "0", CVAR_ARCHIVE);
cvar_rec sbar_weaponsalpha("sbar_weaponsalpha", "0.5", CVAR_ARCHIVE);
cvar_rec sbar_aux_alpha("sbar_aux_alpha", "1", CVAR_ARCHIVE);
cvar_rec centeryoffset("centeryoffset", "0", CVAR_ARCHIVE);
cvar_rec con_alpha("con_alpha", "0.5", CVAR_ARCHIVE);
cvar_rec con_3dfont("con_3dfont", "0.5", CVAR_ARCHIVE);
cvar_rec r_wave("r_wave", "8", CVAR_ARCHIVE);
cvar_rec gl_glows("gl_glows", "1", CVAR_ARCHIVE);
cvar_rec r_bobbing("r_bobbing", "1", CVAR_ARCHIVE);
cvar_rec gl_envmap("gl_envmap", "0", CVAR_ARCHIVE);
cvar_rec gl_caustics("gl_caustics", "1", CVAR_ARCHIVE);
cvar_rec gl_nodrawrscript("gl_nodrawrscript", "0", CVAR_ARCHIVE);
cvar_rec gl_fbr("gl_fbr", "1", CVAR_ARCHIVE);
cvar_rec skybox_spin("skybox_spin", "0", CVAR_ARCHIVE);
cvar_rec mapshots("mapshots", "0", CVAR_ARCHIVE);
cvar_rec gl_showpolys("gl_showpolys", "0");
cvar_rec gl_wireframe("gl_wireframe", "0");
cvar_rec gl_wireonly("gl_wireonly", "0");
cvar_rec gl_particles("gl_particles", "1", CVAR_ARCHIVE);
cvar_rec print_center_to_console("print_center_to_console", "0", CVAR_ARCHIVE);
cvar_rec gl_particle_fire("gl_particle_fire", "1", CVAR_ARCHIVE);
cvar_rec gl_bounceparticles("gl_bounceparticles", "1", CVAR_ARCHIVE);
cvar_rec r_staticfx("r_staticfx", "1");
cvar_rec r_dosky("r_dosky", "1");
cvar_rec watermap("watermap", "0");
cvar_rec fpscroak("fpscroak", "0");
cvar_rec gl_cull("gl_cull", "0", CVAR_ARCHIVE);
cvar_rec gl_sun_x("gl_sun_x", "140", CVAR_ARCHIVE);
cvar_rec gl_sun_y("gl_sun_y", "200", CVAR_ARCHIVE);
cvar_rec gl_sun_z("gl_sun_z", "4000", CVAR_ARCHIVE);
cvar_rec gl_sun("gl_sun", "2", CVAR_ARCHIVE);
cvar_rec r_ambient2("r_ambient2", "3", CVAR_ARCHIVE);
cvar_rec gl_xrayblast("gl_xrayblast", "1");
cvar_rec gl_emulatesoftwaremode("gl_emulatesoftwaremode", "0");
cvar_rec gl_smallparticles("gl_smallparticles", "1");
cvar_rec gl_themefolder("gl_themefolder", "textures");
cvar_rec gl_decalfolder("gl_decalfolder", "mapmodel");
cvar_rec gl_detail("gl_detail", "0", CVAR_ARCHIVE);
cvar_rec gl_fontalt("gl_fontalt", "0");
cvar_rec gl_dither("gl_dither", "0", CVAR_ARCHIVE);
cvar_rec gl_detailscale("gl_detailscale", "4", CVAR_ARCHIVE);
cvar_rec gl_rocketStyle("gl_rocketStyle", "1", CVAR_ARCHIVE);
// The zone fog. Zone files set these variables by name, so renaming one would break the files
// already saved.
cvar_rec zone_foggreen("zone_foggreen", "0", CVAR_ARCHIVE);
cvar_rec zone_fogblue("zone_fogblue", "0", CVAR_ARCHIVE);
cvar_rec zone_fogred("zone_fogred", "0", CVAR_ARCHIVE);
cvar_rec zone_speed("zone_speed", "0", CVAR_ARCHIVE);
cvar_rec zone_enable("zone_enable", "0", CVAR_ARCHIVE);
cvar_rec zone_start("zone_start", "1", CVAR_ARCHIVE);
cvar_rec zone_end("zone_end", "2048", CVAR_ARCHIVE);
// The model effects compare this with 2: missile sparks need a higher value.
cvar_rec extra_fx("extra_fx", "1", CVAR_ARCHIVE);
cvar_rec softshadow("softshadow", "1", CVAR_ARCHIVE);
cvar_rec sound_block("sound_block", "1", CVAR_ARCHIVE);
cvar_rec sound_eco("sound_eco", "0", CVAR_ARCHIVE);
cvar_rec sound_ecovol("sound_ecovol", "0.5", CVAR_ARCHIVE);
cvar_rec mod_zwater("mod_zwater", "0", CVAR_ARCHIVE);
cvar_rec gl_geocaustics("gl_geocaustics", "0", CVAR_ARCHIVE);

cvar_rec r_aspect("r_aspect", "0");
cvar_rec mod_lsig("mod_lsig", "0");
cvar_rec mod_focus("mod_focus", "0");
cvar_rec r_cloudplane("r_cloudplane", "0");
cvar_rec r_cloudimage("r_cloudimage", "textures/clouds.tga");
// Any value but 0 lets a lamp that found its ceiling cast light whatever r_autofluor says.
cvar_rec mod_tenebrae("mod_tenebrae", "0");

cvar_rec crono("crono", "0", CVAR_ARCHIVE);
cvar_rec cronostep("cronostep", "0.1", CVAR_ARCHIVE);
cvar_rec cronocmd("cronocmd", "0", CVAR_ARCHIVE);
cvar_rec cronotime("cronotime", "0", CVAR_ARCHIVE);
// clang-format on

int r_playerskin_textures;
// Either hook may stay empty; the callers here test it before the call.
render_setup_hooks_t render_setup_hooks;

namespace {

// The leading slashes make the first line of a zone file a comment when the file is run as a
// script.
constexpr char kZoneHeader[] = "// Zone Def File\n";
constexpr int kZonePathSize = 1024;

// Registered first, up to the zone variables; the zone commands come between these and the rest.
cvar_rec* const kStartupVariables[] = {
    &r_norefresh,
    &r_drawviewmodel,
    &r_shadows,
    &r_wateralpha,
    &r_dynamic,
    &r_drawflares,
    &r_mirroralpha,
    &r_novis,
    &r_speeds,
    &gl_finish,
    &gl_far,
    &gl_stencilshadows,
    &gl_clear,
    &gl_nocolors,
    &gl_keeptjunctions,
    &gl_doubleeys,
    &gl_fogenable,
    &gl_fogstart,
    &gl_fogend,
    &gl_fogred,
    &gl_fogblue,
    &gl_foggreen,
    &gl_fogsky,
    &centerfade,
    &sbar_alpha,
    &sbar_weaponsalpha,
    &sbar_aux_alpha,
    &centeryoffset,
    &con_alpha,
    &con_3dfont,
    &r_wave,
    &gl_glows,
    &r_bobbing,
    &gl_envmap,
    &gl_caustics,
    &gl_nodrawrscript,
    &gl_fbr,
    &skybox_spin,
    &mapshots,
    &gl_showpolys,
    &gl_wireframe,
    &gl_wireonly,
    &gl_particles,
    &print_center_to_console,
    &gl_particle_fire,
    &gl_bounceparticles,
    &r_staticfx,
    &r_dosky,
    &watermap,
    &fpscroak,
    &gl_cull,
    &gl_sun_x,
    &gl_sun_y,
    &gl_sun_z,
    &gl_sun,
    &r_ambient,
    &r_ambient2,
    &r_baselight,
    &gl_xrayblast,
    &gl_emulatesoftwaremode,
    &gl_smallparticles,
    &gl_themefolder,
    &gl_decalfolder,
    &gl_detail,
    &gl_fontalt,
    &gl_dither,
    &gl_detailscale,
    &gl_rocketStyle,
    &zone_foggreen,
    &zone_fogblue,
    &zone_fogred,
    &zone_speed,
    &zone_enable,
    &zone_start,
    &zone_end,
};
cvar_rec* const kLateVariables[] = {
    &extra_fx, &softshadow, &sound_block, &sound_eco, &sound_ecovol, &mod_zwater, &gl_geocaustics,
};
// Read by the frame; registered after the timed commands.
cvar_rec* const kFrameVariables[] = {&r_aspect, &mod_lsig, &mod_focus, &r_cloudplane, &mod_tenebrae};

// The colour-translated skin, before the upload.
std::uint32_t translated_skin[kSkinMaxWidth * kSkinMaxHeight];

void PointFile_f() {
    // Without a reader in the hook the command does nothing.
    if (render_setup_hooks.read_pointfile) render_setup_hooks.read_pointfile();
}

void FinishFrame() {
    if (vid.gl_active) GL_FinishFrame();
}

// Prints the variables as name and value, the layout of a zone file. Unlike R_SaveZone_f it shows
// the real value of zone_enable.
void PrintZone() {
    Con_Write("// Zone Def \n");
    Con_Write("zone_fogred\t\t%f\n", zone_fogred.value);
    Con_Write("zone_foggreen\t\t%f\n", zone_foggreen.value);
    Con_Write("zone_fogblue\t\t%f\n", zone_fogblue.value);
    Con_Write("zone_speed\t\t%f\n", zone_speed.value);
    Con_Write("zone_enable\t\t%f\n", zone_enable.value);
    Con_Write("zone_start\t\t%f\n", zone_start.value);
    Con_Write("zone_end\t\t\t%f\n", zone_end.value);
}

}  // namespace

void R_CronoStartup() {
    for (cvar_rec* variable : {&crono, &cronostep, &cronocmd, &cronotime}) Cvar_RegisterVariable(variable);
}

void R_Startup() {
    Cmd_AddCommand("timerefresh", R_TimeRefresh_f);
    Cmd_AddCommand("matrix_effect", R_MatrixEffect_f);
    Cmd_AddCommand("pointfile", PointFile_f);
    for (cvar_rec* variable : kStartupVariables) Cvar_RegisterVariable(variable);
    Cmd_AddCommand("loadzone", R_LoadZone_f);
    Cmd_AddCommand("savezone", R_SaveZone_f);
    Cmd_AddCommand("zone", R_Zone_f);
    Cmd_AddCommand("auto2zone", R_AutoToZone_f);
    for (cvar_rec* variable : kLateVariables) Cvar_RegisterVariable(variable);
    R_CronoStartup();
    for (cvar_rec* variable : kFrameVariables) Cvar_RegisterVariable(variable);
    R_SparkInit();  // before the textured system
    R_FxInit();
    // Takes 16 consecutive numbers from the texture manager's counter, so that the texture of a
    // slot is the base plus the slot. With the counter at 40 the skins get 40..55 and the next
    // texture 56. Without the step forward, later textures would take the same numbers.
    r_playerskin_textures = textures.extension_number;
    textures.extension_number += kPlayerSkinTextures;
    // The texture hooks need a working GL; the registrations above are made without one too.
    if (vid.gl_active) R_InstallTextureHooks();
}

void R_ResetForNewMap() {
    // All light styles start the map from the same value, not from where the last map left them.
    for (int& value : d_lightstylevalue) value = kNewMapStyleValue;
    // Replaced as a whole, so that no field of the last map's world entity survives. The model may
    // be null when no map is loaded, which the code below allows for.
    r_frame.world_entity = clentity_t{};
    r_frame.world_entity.model = cl.worldmodel;
    modelslot_t* world = cl.worldmodel;
    // The loop includes index numleafs, so the array must hold numleafs + 1 leaves. The fragment
    // lists are cleared because they link to entities placed earlier.
    if (world && world->leafs)
        for (int i = 0; i <= world->numleafs; ++i) world->leafs[i].efrags = nullptr;
    // These point at leaves of the last map and must not be compared or followed after the change.
    r_frame.viewleaf = nullptr;
    r_frame.oldviewleaf = nullptr;
    // Chains and the visible list may still point into the last map.
    r_sky_chain = r_liquid_chain = r_mirror_chain = nullptr;
    r_visibleents.count = 0;
    R_SparkClear();
    R_FxClear();
    r_dlight_stamp = 0;
    // Set before the lightmaps are built, so that the flag already describes the new map. It is
    // false when there is no world.
    r_lightmaps.version30 = world && world->hl_format;
    GL_CreateAllLightmaps();
    if (render_setup_hooks.free_hud_slots) render_setup_hooks.free_hud_slots();
}

// Recolours a player's skin in four steps: build a 256-entry table that moves the two colour
// ranges, find the skin's palette indices in the model, resample them through the table and the
// palette into translated_skin, and upload the result. An early return before the resampling
// leaves the previous picture in the buffer.
void R_TranslateSkin(int slot) {
    if (slot < 0 || slot >= kPlayerSkinTextures || slot + 1 >= MAX_EDICTS) return;
    // Entity 0 is the world, so player slot 0 is entity 1.
    clentity_t* entity = &cl_entities[slot + 1];
    modelslot_t* model = entity->model;
    // The mesh data is read below as aliasmesh_t, so other model formats must stop here.
    if (!model || model->type != ModelType::Alias || model->alias_format != AliasFormat::K1) return;
    // The high four bits choose the top colour and the low four the bottom one, both turned into
    // the first index of a palette row: 0x4D gives top 64 and bottom 208. Without a score entry
    // both are 0.
    const int colour = (cl.scores && slot < cl.maxclients) ? cl.scores[slot].colors : 0;
    const int top = colour & 0xF0;
    const int bottom = (colour & 0x0F) << 4;
    std::uint8_t translate[256];
    for (int i = 0; i < 256; ++i) translate[i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < kColourRangeSize; ++i) {
        // Palette rows from 128 on run the other way in brightness, so they are copied backwards
        // to keep the shading. With top 64, index 16 becomes 64 and 31 becomes 79; with bottom
        // 208, index 96 becomes 223 and 111 becomes 208.
        translate[kTopRangeStart + i] = static_cast<std::uint8_t>(top < 128 ? top + i : top + 15 - i);
        translate[kBottomRangeStart + i] =
            static_cast<std::uint8_t>(bottom < 128 ? bottom + i : bottom + 15 - i);
    }

    aliasmesh_t* mesh = static_cast<aliasmesh_t*>(Mod_Extradata(model));
    int skin = entity->skinnum;
    // A bad skin number falls back to skin 0 instead of reading past the table.
    if (skin < 0 || skin >= mesh->numskins) {
        Con_DevWrite("(%d): Invalid player skin #%d\n", slot, skin);
        skin = 0;
    }
    const int in_width = mesh->skinwidth, in_height = mesh->skinheight;
    // The sampling below reads any size; such a skin is reported but still translated, since a
    // model from a server or a mod must not end the game.
    if ((in_width * in_height) & 3) Con_DevWrite("R_TranslateSkin: s&3\n");
    // The fallback skin is checked here as well. An offset of 0 means that the skin has no texels.
    if (in_width <= 0 || in_height <= 0 || skin >= kAliasMaxSkins || !mesh->texels[skin]) return;
    // The table holds byte offsets from the start of the mesh, not pointers.
    const std::uint8_t* original = reinterpret_cast<const std::uint8_t*>(mesh) + mesh->texels[skin];

    // A gl_max_size of 0 or less means no limit of its own. A value of 128 gives 128 by 128, and
    // 1024 gives the full 512 by 256.
    int limit = static_cast<int>(gl_max_size.value);
    if (limit <= 0) limit = kSkinMaxWidth;
    const int width = limit < kSkinMaxWidth ? limit : kSkinMaxWidth;
    const int height = limit < kSkinMaxHeight ? limit : kSkinMaxHeight;
    // The source step per output pixel in 16.16 fixed point. A skin 296 wide stretched to 512
    // steps by 37888, about 0.58 texels. The product fits 32 bits for widths up to 65535.
    const unsigned step = static_cast<unsigned>(in_width) * 0x10000u / static_cast<unsigned>(width);
    std::uint32_t* out = translated_skin;
    for (int j = 0; j < height; ++j, out += width) {
        // Scales the row number down in integers, so it stays below in_height: with 194 source
        // rows and 256 output rows, row 255 reads row 193.
        const std::uint8_t* row = original + (j * in_height / height) * in_width;
        // Starting half a step in samples the middle of each output pixel and keeps the last one
        // inside the row: in the 296-wide example it reads texel 295.
        unsigned frac = step >> 1;
        for (int i = 0; i < width; ++i, frac += step) {
            const std::uint8_t* rgba = vid_rgbapalette[translate[row[frac >> 16]]];
            std::uint32_t pixel;
            // Copies the four palette bytes as they lie, so that the order stays R, G, B, A in
            // memory on any machine, as the upload expects.
            std::memcpy(&pixel, rgba, sizeof pixel);
            out[i] = pixel;
        }
    }
    // Without GL the translation is still finished, and R_TranslatedSkin can return it.
    if (!vid.gl_active) return;
    GL_Bind(r_playerskin_textures + slot);
    glTexImage2D(GL_TEXTURE_2D, 0, textures.solid_format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 translated_skin);
    // Only level 0 is uploaded. The default minifying filter wants mipmaps and would leave the
    // texture incomplete.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// One buffer serves all slots, so the next translation overwrites what this pointer shows.
const std::uint32_t* R_TranslatedSkin() {
    return translated_skin;
}

void R_TimeRefresh_f() {
    if (!cl.worldmodel) return;
    // Drawing to the front buffer shows the views without a swap between them.
    glDrawBuffer(GL_FRONT);
    // Waits for earlier drawing, so that it is not counted; the second wait, before the clock is
    // read again, makes sure that the views themselves are.
    glFinish();
    const double start = Sys_Seconds();
    for (int i = 0; i < kTimeRefreshViews; ++i) {
        r_refdef.viewangles.y = i * kTimeRefreshYawStep;
        R_RenderView();
    }
    glFinish();
    double seconds = Sys_Seconds() - start;
    // A clock that did not advance would otherwise divide by zero.
    if (seconds <= 0) seconds = 1e-6;
    Con_Write("%f seconds (%f fps)\n", seconds, kTimeRefreshViews / seconds);
    // The back buffer must be chosen again before the frame is finished, since normal frames draw
    // there.
    glDrawBuffer(GL_BACK);
    FinishFrame();
}

// Turns the camera once around the view origin in 255 timed views, all rendered inside this call,
// so nothing else in the loop's thread runs for about ten seconds.
void R_MatrixEffect_f() {
    if (!cl.worldmodel) return;
    // Saved before the settings below overwrite them, and written back at the end.
    const float saved[3] = {chase_active.value, chase_back.value, chase_up.value};
    const Vec3 origin = r_refdef.vieworg;
    Cvar_Set("chase_active", "1");
    Cvar_Set("chase_back", "1");
    Cvar_Set("chase_up", "0");
    chase_active.value = 1;
    chase_back.value = 0;
    chase_up.value = 0;
    // The pause also makes R_ModelEffects return at once, so models give off no new effects during
    // the turn.
    cl.paused = 1;
    const int listed = r_visibleents.count;
    double next = Sys_Seconds();
    for (int k = 0; k < kMatrixViews; ++k) {
        while (Sys_Seconds() < next) Sys_Sleep(0.001);
        // The schedule advances by a fixed step and not from the present time, so views that come
        // late are followed by others without a wait until the pace is regained.
        next += kMatrixViewSeconds;
        r_refdef.viewangles.y = k * 360.0f / kMatrixViews;
        Vec3 forward, right, up;
        Math_AnglesToVectors(r_refdef.viewangles, &forward, &right, &up);
        // Backing off 100 units along the view direction puts the camera on a circle that looks at
        // the old origin.
        r_refdef.vieworg = origin - forward * kMatrixViewDistance;
        // Drops the view entity that the last pass added; without this the list would gain another
        // copy at each of the 255 views.
        r_visibleents.count = listed;
        if (cl.viewentity > 0 && cl.viewentity < MAX_EDICTS) R_AddVisibleEntity(&cl_entities[cl.viewentity]);
        R_MarkAllDlights();
        R_RenderView();
        glFinish();
        FinishFrame();
    }
    r_visibleents.count = listed;
    cl.paused = 0;
    char text[64];
    const char* names[3] = {"chase_active", "chase_back", "chase_up"};
    for (int i = 0; i < 3; ++i) {
        // Written back through Cvar_Set as text, which %f limits to six decimals.
        std::snprintf(text, sizeof text, "%f", saved[i]);
        Cvar_Set(names[i], text);
    }
}

void R_LoadZone_f() {
    // The count includes the command's own name, so 2 means exactly one argument.
    if (Cmd_ArgCount() != 2) {
        Con_Write("loadzone <zone> : load a zone definition file\n");
        return;
    }
    char path[kZonePathSize];
    std::snprintf(path, sizeof path, "zones/%s.cfg", Cmd_ArgAt(1));
    // Taken before the load, so that its scope covers the memory of the file.
    const HunkMark mark;
    const std::uint8_t* text = Com_LoadToHunk(path);
    if (!text) {
        Con_Write("couldn load zonefile %s\n", path);
        return;
    }
    Con_DevWrite("execing %s\n", path);
    // A zone file is run as console commands. Put at the front of the buffer, it runs before the
    // commands already waiting.
    Cbuf_PrependText(reinterpret_cast<const char*>(text));
}

void R_SaveZone_f() {
    if (Cmd_ArgCount() != 2) {
        Con_Write("savezone <zone> : save a zone definition file\n");
        return;
    }
    char path[kZonePathSize];
    std::snprintf(path, sizeof path, "%s/zones/%s.cfg", com_gamedir, Cmd_ArgAt(1));
    // Saving needs a server running here; a client of a remote game stops at this point.
    if (!sv.active) {
        Con_Write("No map loaded.\n");
        return;
    }
    Con_Write("%s--\n", path);
    char text[1024];
    // zone_enable is written as 1 whatever its value, so loading a saved zone also turns it on.
    // Six floats printed with %f take at most 47 characters each, so the text fits the buffer.
    std::snprintf(text, sizeof text,
                  "%szone_fogred\t\t%f\nzone_foggreen\t\t%f\nzone_fogblue\t\t%f\nzone_speed\t\t%f\n"
                  "zone_enable\t\t1\nzone_start\t\t%f\nzone_end\t\t%f\n",
                  kZoneHeader, zone_fogred.value, zone_foggreen.value, zone_fogblue.value, zone_speed.value,
                  zone_start.value, zone_end.value);
    // A zone file that cannot be written whole keeps the one it had.
    if (!Com_ReplaceFile(path, text, std::strlen(text))) {
        Con_Write("\nCouldn't save zonefile settings.\n");
        return;
    }
    Con_Write("\nSaved zonefile settings.\n");
}

void R_Zone_f() {
    PrintZone();
}

// Takes over the colour and range of the ordinary fog; zone_speed and zone_enable keep their
// values. R_SaveZone_f reads the same value fields, so auto2zone followed by savezone stores the
// current fog as a zone.
void R_AutoToZone_f() {
    zone_fogred.value = gl_fogred.value;
    zone_foggreen.value = gl_foggreen.value;
    zone_fogblue.value = gl_fogblue.value;
    zone_start.value = gl_fogstart.value;
    zone_end.value = gl_fogend.value;
    PrintZone();
}
