// The automap and waypoint grids: two console commands sample the map around the player into
// a height grid (or a coarse grid of ground points) and start a waypoint table at the player.
// Nothing draws them yet; the quick-menu start-up registers the commands.
#pragma once

#include "core/mathlib.h"
#include "render/render.h"

inline constexpr int kAutomapSide = 200;  // cells per axis of the height grid
inline constexpr float kAutomapOrigin = -4000;
inline constexpr float kAutomapCell = 40;
inline constexpr int kGroundSide = 50;  // cells per axis of the ground grid
inline constexpr float kGroundOrigin = -8000;
inline constexpr float kGroundCell = 160;
inline constexpr float kGroundRaise = 16;  // hit points are kept this far above the ground
inline constexpr float kAutomapFloor = -4096;
inline constexpr int kGroundLinks = 8;
inline constexpr int kWaypointSlots = 200;           // slot 0 is never used
inline constexpr float kMinimapGroundThreshold = 5;  // `minimap` from here on fills the ground grid

struct groundcell_t {
    Vec3 sample;  // where the downward trace starts
    Vec3 hit;     // where it stopped, raised by kGroundRaise
    int ground;   // 1 when the trace hit something
    float normal_sum;
    int links[kGroundLinks];  // neighbour cells (index i * kGroundSide + j)
    int link_count;
};

struct waypoint_t {
    Vec3 position;
    Vec3 position2;
    int free;
    int previous;  // slot of the previous waypoint, 0 for none
    int count;
};

struct automap_state_t {
    float heights[kAutomapSide][kAutomapSide];  // fraction of the downward trace per cell
    groundcell_t ground[kGroundSide][kGroundSide];
    waypoint_t waypoints[kWaypointSlots];
    float player_z;  // height the traces start from, remembered by runautomap
    Vec3 player_origin;
    Vec3 telecheat;
};
extern automap_state_t automap;

// The point that height-grid cell (i, j) covers, and the sample point of ground cell (i, j).
inline float Automap_CellX(int i) {
    return kAutomapOrigin + kAutomapCell * static_cast<float>(i);
}
inline float Ground_CellX(int i) {
    return kGroundOrigin + kGroundCell * static_cast<float>(i);
}
// The height cell that holds a coordinate (-1 outside the grid); for tests.
int Automap_CellOf(float coordinate);

// "runautomap": the height grid from the player's height (minimap below 5), else the ground grid
// from the remembered height.
void R_RunAutomap_f();
// "wpstart": resets the waypoint table and puts the player's origin and the telecheat point in
// slot 1.
void R_WpStart_f();
