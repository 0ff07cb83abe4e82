// Screenshots of the drawing area as TGA, JPEG or PNG files: the console commands ask for them
// and the frame takes them once it is drawn, before the swap.
#pragma once

#include <string>

// The names "brimvale_000" .. "brimvale_999": a shot finds the first that is free.
inline constexpr int kMaxScreenShots = 1000;

// Registers "screenshot", "screenshot_tga", "screenshot_jpg", "screenshot_png" and
// "cube_screenshot".
void SCR_RegisterShotCommands();
// Writes the shots the commands asked for since the last frame (the frame's call).
void SCR_ServePendingShots();
// One shot now, read from the back buffer. TGA goes to SCR_CaptureFolder(), JPEG and PNG to
// the game folder's "shots". A failure prints a message; true when a file was written.
bool SCR_WriteTGAShot();
bool SCR_WriteJPGShot();
bool SCR_WritePNGShot();
// The folder of TGA shots: capture_dir below the base folder; empty (with a message) when the
// name climbs out with "..".
std::string SCR_CaptureFolder();
