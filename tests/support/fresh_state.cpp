/*
 * Puts the engine's global state back to how the process began, so that tests sharing a process do
 * not see each other's leftovers. TestState_Forget is the entry point: it drops the variable list
 * and search paths, closes open files, empties the hooks and then resets the state records. It has
 * to run before a new heap is set up, since many records still point into the previous one. Most
 * records are reset from a default-constructed value, while the network driver tables, which do
 * not start out empty, are restored from a copy taken at startup.
 */
#include "support/fresh_state.h"

#include "assets/alias_k2k3.h"
#include "assets/image.h"
#include "assets/map_loader.h"
#include "assets/model.h"
#include "assets/scripts_texture.h"
#include "assets/sprite.h"
#include "assets/terrain.h"
#include "assets/texture_manager.h"
#include "assets/wad.h"
#include "client/cl_main.h"
#include "client/client.h"
#include "client/input.h"
#include "client/keys.h"
#include "client/teamplay.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/hooks.h"
#include "net/net.h"
#include "net/net_datagram.h"
#include "net/net_loopback.h"
#include "os/files.h"
#include "render/particles/fx_pool.h"
#include "render/particles/sparks.h"
#include "render/r_alias.h"
#include "render/r_automap.h"
#include "render/r_frame.h"
#include "render/r_liquid.h"
#include "render/r_setup.h"
#include "render/r_sky.h"
#include "render/r_surface.h"
#include "render/render.h"
#include "server/host_commands.h"
#include "server/pr_builtins.h"
#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_main.h"
#include "server/sv_move.h"
#include "server/sv_native.h"
#include "server/sv_send.h"
#include "server/sv_user.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/progs.h"
#include "sound/sound.h"
#include "ui/crosshair.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_net.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

// A record back to its value at the start of the process. Some records are megabytes, so the
// start value is made once, on the heap rather than on the stack or in the program image.
template <typename Record>
void Fresh(Record& record) {
    // There is one start value for each type, not for each object, so globals of the same type
    // share it. This suits only globals that begin as Record{}; one defined with other contents
    // needs a saved copy, as the driver tables have.
    static const std::unique_ptr<const Record> start(new Record{});
    record = *start;
}

// The driver tables as the program starts with them; a test may put drivers of its own in.
struct driver_tables {
    netdriver drivers[kMaxNetDrivers];
    int driver_count;
    landriver lan[kMaxLanDrivers];
    int lan_count;
};
driver_tables CopyDriverTables() {
    driver_tables tables;
    // The whole array is copied, including entries beyond the count, so anything a test wrote
    // there is undone as well.
    std::copy(std::begin(net_drivers), std::end(net_drivers), tables.drivers);
    tables.driver_count = net_numdrivers;
    std::copy(std::begin(net_landrivers), std::end(net_landrivers), tables.lan);
    tables.lan_count = net_numlandrivers;
    return tables;
}
// Taken during static initialisation, before a test can run. The order of initialisation between
// source files is not fixed, so the network tables must hold constant initial values for this copy
// to be complete.
const driver_tables program_drivers = CopyDriverTables();

void RestoreDriverTables() {
    std::copy(std::begin(program_drivers.drivers), std::end(program_drivers.drivers), net_drivers);
    net_numdrivers = program_drivers.driver_count;
    std::copy(std::begin(program_drivers.lan), std::end(program_drivers.lan), net_landrivers);
    net_numlandrivers = program_drivers.lan_count;
}

// The components' state records that hold pointers into the last heap or counts of its tables.
void ForgetStateRecords() {
    // Only slots below the count are cleared, so the count must be reset after the loop and not
    // before it.
    for (int i = 0; i < mod_numknown; ++i) mod_known[i] = modelslot_t{};
    mod_numknown = 0;
    loadmodel = nullptr;
    Fresh(textures);
    W_ClearTextureWads();
    Fresh(con);
    Loop_Terminate();
    Fresh(net);
    Fresh(dgram_stats);
    RestoreDriverTables();
    Fresh(sv);
    Fresh(svs);
    Fresh(host_demoloop);
    Fresh(pr_edicts);
    for (int slot = 0; slot < kBuiltinCount; ++slot) {
        // An empty slot holds a real function rather than null, so each slot is filled by hand
        // instead of through Fresh().
        PR_BuiltinTable.functions[slot] = PF_MissingBuiltin;
        PR_BuiltinTable.names[slot] = "";
    }
    Fresh(snd);
    Fresh(cl);
    Fresh(cl_link);
    key_dest = KeyDest::Game;
    Fresh(tp);
    Fresh(scr);
    Fresh(scr_center);
    Fresh(draw_textures);
    Fresh(menu);
    Fresh(netmenu);
    Fresh(crosshair_script);
    Fresh(sky_script);
    Fresh(fx_pool);
    Fresh(fx_textures);
    Fresh(fx_assets);
    Fresh(spark);
    Fresh(r_refdef);
    Fresh(r_frame);
    Fresh(r_visibleents);
    Fresh(r_lightmaps);
    Fresh(r_sky);
    Fresh(automap);
}

// Hooks are the calls that components make into one another. Left set, they would carry calls into
// a component that the next test has not started. They stay at their defaults until the owners
// install them again, and a new hook table has to be added here.
void ForgetHooks() {
    core_hooks = {};
    net_hooks = {};
    datagram_hooks = {};
    image_hooks = {};
    map_loader_hooks = {};
    rscript_hooks = {};
    sprite_hooks = {};
    env_hooks = {};
    texture_hooks = {};
    k3_texture_hooks = {};
    sv_send_hooks = {};
    native_hooks = {};
    sv_client_hooks = {};
    move_hooks = {};
    sv_user_hooks = {};
    sv_main_hooks = {};
    hostcmd_hooks = {};
    pf_hooks = {};
    vm_hooks = {};
    sound_hooks = {};
    cl_hooks = {};
    input_hooks = {};
    key_hooks = {};
    fx_hooks = {};
    alias_hooks = {};
    render_frame_hooks = {};
    render_setup_hooks = {};
    surface_hooks = {};
    surface_fx_hooks = {};
    screen_hooks = {};
}

}  // namespace

void TestState_Forget() {
    // Only the head of the list is dropped; the records themselves are not touched here. A test
    // lists the variables it needs again, as TestCore_SetVariable does when the lookup does not
    // find one.
    cvar_vars = nullptr;
    // Opens registration again so that the next start can add its commands.
    cmd_registration_closed = false;
    com_searchpaths = nullptr;
    // Files that an earlier test left open would otherwise keep their slots. Slots with no stream
    // are passed over, and slot 0 is never closed.
    for (int slot = 1; slot < kMaxFileSlots; ++slot)
        if (Sys_SlotStream(slot)) Sys_CloseFile(slot);
    ForgetHooks();
    ForgetStateRecords();
}
