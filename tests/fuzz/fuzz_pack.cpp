// Pack archives: the directory as the file system opens it, then every file in it found and
// loaded through the search path.
#include "fuzz_support.h"

#include "core/files.h"
#include "core/memory.h"
#include "os/files.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz_StartCore();
    static const std::string path = Fuzz_GameFolder() + "/fuzz.pak";
    Fuzz_WriteGameFile("fuzz.pak", data, size);
    int slot = -1;
    search_path node{};
    // A bad pack ends the program at start-up with a message naming it: that is its refusal.
    Fuzz_Run(
        [&] {
            pack_file* pack = Com_OpenPack(path.c_str());
            if (!pack) return;
            slot = pack->handle;
            node.pack = pack;
            node.next = com_searchpaths;
            com_searchpaths = &node;
            for (int i = 0; i < pack->numfiles; ++i) {
                const int mark = Hunk_LowUsed();
                COM_LoadFile(pack->files[i].name, LoadKind::Hunk);
                Hunk_FreeToLowMark(mark);
            }
        },
        {"is not a packfile", " files"});
    if (com_searchpaths == &node) com_searchpaths = node.next;
    if (slot >= 0) Sys_CloseFile(slot);
    return 0;
}
