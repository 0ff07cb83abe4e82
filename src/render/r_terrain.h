// Drawing of the heightmap terrain: two passes of triangle strips (the terrain texture, then
// the detail texture multiplied in), kept in a display list that is rebuilt whenever the
// terrain or the settings baked into it change.
#pragma once

struct envgrid_t;

// Draws the terrain of the client's world model, placed by env_x/y/z and env_sx/sy/sz (copied
// into the record first, so that collision sees the same placement). Nothing without one.
void Env_Draw();
// Both passes of the strips over the grid from (x0, y0) to (x1, y1) in steps of `step`.
void Env_DrawGrid(const envgrid_t& grid, int x0, int x1, int y0, int y1, int step);
// Times the display list was built since start-up (a build is one compile of both passes); for tests.
int Env_ListBuilds();
