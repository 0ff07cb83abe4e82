/*
 * Fills the global automap state from two console commands, which R_AutomapAddCommands registers.
 * R_RunAutomap_f traces straight down from the player's height over a grid of points, fine or
 * coarse by the minimap cvar. R_WpStart_f empties the waypoint table and seeds it with the
 * player's position and the telecheat cvars.
 */
#include "render/r_automap.h"

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "server/server.h"
#include "ui/screen.h"

#include <cmath>

automap_state_t automap;

namespace {

Vec3 PlayerOrigin() {
    if (cl.viewentity < 0 || cl.viewentity >= MAX_EDICTS) return {};
    return cl_entities[cl.viewentity].origin;
}

void FillHeights() {
    for (int i = 0; i < kAutomapSide; ++i)
        for (int j = 0; j < kAutomapSide; ++j) {
            const float x = Automap_CellX(i);
            const float y = Automap_CellX(j);
            // Stores the fraction of the way down to kAutomapFloor, not a height: 1 means nothing
            // was hit, and a smaller value means a higher floor.
            automap.heights[i][j] =
                View_TraceAll(Vec3(x, y, automap.player_z), Vec3(x, y, kAutomapFloor), nullptr, nullptr);
        }
}

void FillGround() {
    for (int i = 0; i < kGroundSide; ++i)
        for (int j = 0; j < kGroundSide; ++j) {
            groundcell_t& cell = automap.ground[i][j];
            cell.sample = Vec3(Ground_CellX(i), Ground_CellX(j), automap.player_z);
            Vec3 end, normal;
            const float fraction =
                View_TraceAll(cell.sample, Vec3(cell.sample.x, cell.sample.y, kAutomapFloor), &end, &normal);
            cell.ground = fraction != 1 ? 1 : 0;
            cell.hit = end + Vec3(0, 0, kGroundRaise);
            cell.normal_sum = normal.x + normal.y + normal.z;
            cell.link_count = 0;
        }
}

}  // namespace

int Automap_CellOf(float coordinate) {
    const float cell = std::floor((coordinate - kAutomapOrigin) / kAutomapCell);
    // The negated test also turns a NaN coordinate away. A coordinate of 0 gives (0 + 4000) / 40 =
    // cell 100; 4000 gives 200, one past the last cell, and so -1.
    if (!(cell >= 0 && cell < kAutomapSide)) return -1;
    return static_cast<int>(cell);
}

void R_RunAutomap_f() {
    if (minimap.value < kMinimapGroundThreshold) {
        Con_Write("filling automap..\n");
        automap.player_z = PlayerOrigin().z;
        FillHeights();
    } else {
        Con_Write("filling wpmap..\n");
        FillGround();
    }
}

void R_WpStart_f() {
    Con_Write("Init WP Matrix\n");
    for (waypoint_t& point : automap.waypoints) {
        point.free = 1;
        point.previous = 0;
        point.count = 0;
    }
    automap.player_origin = PlayerOrigin();
    const cvar_rec* telecheat[3] = {&telecheat_x, &telecheat_y, &telecheat_z};
    for (int axis = 0; axis < 3; ++axis) automap.telecheat[axis] = telecheat[axis]->value;
    // All slots were freed just above, so the search ends at slot 1. Slot 0 is passed over because
    // a `previous` of 0 means no waypoint.
    for (int slot = 1; slot < kWaypointSlots; ++slot) {
        waypoint_t& point = automap.waypoints[slot];
        if (!point.free) continue;
        point.free = 0;
        point.position = automap.player_origin;
        point.position2 = automap.telecheat;
        point.previous = 0;
        point.count = 0;
        break;
    }
}

void R_AutomapAddCommands() {
    Cmd_AddCommand("runautomap", R_RunAutomap_f);
    Cmd_AddCommand("wpstart", R_WpStart_f);
}
