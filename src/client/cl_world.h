// The world keys of a map's first entity, which the client applies as the map loads: the sky
// box, the fog variables and the WAD3 texture files the map's textures come from.
#pragma once

// Reads the entity text's first block: "sky", "skyname", "_skybox" and "klsky" set the sky box;
// "fog", "_fog_color" (in hundredths), "_fog_start", "_fog_end" and "fog_red/green/blue" set
// the existing gl_fog variables; "wad" loads each file of its ';'-separated list from
// gl_themefolder by its last path part (a missing file is no error). Other keys are left for
// the game logic; null or text without a block does nothing.
void Mod_ParseSkyKeys(const char* entities);
