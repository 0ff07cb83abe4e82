// Save games: "save" writes the running single-player level to a text file in the game folder
// and "load" brings it back (the map is spawned afresh, then the program state is overwritten
// and the program's "RestoreGame" finishes the job).
#pragma once

#include <string>

inline constexpr int kSaveVersion = 5;
inline constexpr int kSaveCommentSize = 39;

// The save file's comment: the level title with the kill counts at position 22, every blank
// turned to '_' (so it reads back as one token). Exactly 39 characters.
std::string Host_SaveComment(const char* title, int killed, int total);
// The path of a save: "<game folder>/<name>", ".sav" appended when the name has no extension.
std::string Host_SavePath(const char* name);

// The "save" and "load" commands (only from this machine).
void Host_SavegameCmd();
void Host_LoadgameCmd();
