// The drawing that texture scripts drive outside the world: a 2-D picture drawn through its
// chain of script stages (the console background).
#pragma once

struct picinfo_t;

// Draws the picture at (x, y) through its script stages; the picture's s0 holds the index of
// the first stage. Each stage takes its animation frame, else its own texture, else the
// picture's; texture coordinates go through the scroll and wave of the stage.
void R_RscriptDrawPic(int x, int y, const picinfo_t* picture);
