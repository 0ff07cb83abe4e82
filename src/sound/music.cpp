// Tracker music: which module plays, and when it starts again. The library does the rest.
#include "sound/music.h"

#include <cstdlib>
#include <string>

#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "os/tracker.h"
#include "sound/sound.h"

namespace {

constexpr const char* kSoundtrackFolder = "soundtrack";

struct MusicState {
    TrackerModule* module = nullptr;
    // Set when the module was stopped on purpose: the update then leaves it alone, so only a
    // module that played to its end starts again.
    bool stopped = false;
};

MusicState music;

// A module name must name a file below the soundtrack folder: no absolute path, no drive and
// no step up out of the folder.
bool NameStaysInside(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.find(':') != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

std::string SoundtrackPath(const std::string& name) {
    return std::string(com_gamedir) + "/" + kSoundtrackFolder + "/" + name;
}

TrackerModule* LoadNamed(const std::string& name, std::string* path) {
    if (!NameStaysInside(name)) return nullptr;
    *path = SoundtrackPath(name);
    return Tracker_Load(path->c_str());
}

int LibraryVolume(float volume) {
    return static_cast<int>(volume * kTrackerMaxVolume);
}

void StopModule() {
    if (!music.module) return;
    Tracker_Stop();
    music.stopped = true;
}

}  // namespace

void Music_Init() {
    if (!Cmd_IsCommand("playmod")) {
        Cmd_AddCommand("playmod", Music_PlayModCmd);
        Cmd_AddCommand("setmodvolume", Music_SetModVolumeCmd);
        Cmd_AddCommand("resetmod", Music_ResetModCmd);
        Cmd_AddCommand("stopmod", Music_StopModCmd);
    }
    std::string reason;
    if (!Tracker_Init(&reason)) Con_Write("Could not initialize mikmod, reason: %s\n", reason.c_str());
}

void Music_Update() {
    if (!snd.started || snd.blocked > 0) return;
    if (!music.module || music.stopped) return;
    if (!Tracker_Active()) {
        Tracker_Start(music.module);
        return;
    }
    Tracker_Update();
}

void Music_Stop() {
    StopModule();
}

void Music_Shutdown() {
    if (music.module) {
        Tracker_Stop();
        Tracker_Free(music.module);
        music.module = nullptr;
    }
    music.stopped = false;
    Tracker_Exit();
}

bool Music_ModuleLoaded() {
    return music.module != nullptr;
}

void Music_PlayModCmd() {
    if (!snd.started) return;
    if (Cmd_ArgCount() < 2) {
        // Without a name only a loaded module starts again; nothing else is read.
        if (music.module) {
            Tracker_Start(music.module);
            music.stopped = false;
        }
        return;
    }
    if (music.module) {
        Tracker_Stop();
        Tracker_Free(music.module);
        music.module = nullptr;
    }
    const std::string name = Cmd_ArgAt(1);
    Con_Write("name is %s\n", SoundtrackPath(name).c_str());
    if (!NameStaysInside(name)) Con_Write("playmod: %s is not inside the soundtrack folder\n", name.c_str());
    std::string path;
    TrackerModule* module = LoadNamed(name, &path);
    if (!module && smodname.string && smodname.string[0]) module = LoadNamed(smodname.string, &path);
    if (!module) return;

    music.module = module;
    music.stopped = false;
    const std::string title = Tracker_Title(path.c_str());
    Con_WriteText(title.c_str());
    Con_WriteText("\n");
    Tracker_Start(module);
    Tracker_SetVolume(LibraryVolume(smodvolume.value));
    Tracker_Update();
}

void Music_SetModVolumeCmd() {
    float volume = static_cast<float>(std::atof(Cmd_ArgAt(1)));
    if (!(volume >= 0)) volume = 0;
    if (volume > 1) volume = 1;
    Cvar_SetNumber("smodvolume", volume);
    if (music.module) Tracker_SetVolume(LibraryVolume(volume));
}

void Music_ResetModCmd() {
    StopModule();
}

void Music_StopModCmd() {
    Cvar_Set("smodname", "");
    StopModule();
}
