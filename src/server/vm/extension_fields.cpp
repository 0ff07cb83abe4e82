// The extension fields, looked up by name in the active program.
#include "server/vm/extension_fields.h"

#include "server/vm/edict.h"

#include <cstdio>
#include <iterator>

// Caches where the active program keeps its optional entity fields, so that later reads need no
// search by name. PR_FindExtensionFields assigns every member on each run, so no offset from an
// earlier program survives; it must run while progs.dat is the active program.
extension_fields pr_ext;

void PR_FindExtensionFields() {
    extension_fields& ext = pr_ext;
    // ED_FieldOffset gives bytes, 4 per word: a field at word 120 is stored as 480, and an absent
    // one as 0.
    ext.chat_time = ED_FieldOffset("chat_time");
    for (int i = 0; i < static_cast<int>(std::size(ext.target)); ++i) {
        char name[16];
        // The array counts from 0 and the names from 1, so target[0] holds the offset of
        // "target1".
        std::snprintf(name, sizeof name, "target%d", i + 1);
        ext.target[i] = ED_FieldOffset(name);
    }
    for (int i = 0; i < static_cast<int>(std::size(ext.button)); ++i) {
        char name[16];
        // The names start at 3: button[0] is "button3" and button[5] is "button8".
        std::snprintf(name, sizeof name, "button%d", i + 3);
        ext.button[i] = ED_FieldOffset(name);
    }
    ext.ammo_shells1 = ED_FieldOffset("ammo_shells1");
    ext.ammo_nails1 = ED_FieldOffset("ammo_nails1");
    ext.ammo_lava_nails = ED_FieldOffset("ammo_lava_nails");
    ext.ammo_rockets1 = ED_FieldOffset("ammo_rockets1");
    ext.ammo_multi_rockets = ED_FieldOffset("ammo_multi_rockets");
    ext.ammo_cells1 = ED_FieldOffset("ammo_cells1");
    ext.ammo_plasma = ED_FieldOffset("ammo_plasma");
    ext.nodrawtoclient = ED_FieldOffset("nodrawtoclient");
    ext.drawonlytoclient = ED_FieldOffset("drawonlytoclient");
    ext.alpha = ED_FieldOffset("alpha");
    ext.renderamt = ED_FieldOffset("renderamt");
    ext.scale = ED_FieldOffset("scale");
    ext.glow_size = ED_FieldOffset("glow_size");
    ext.glow_red = ED_FieldOffset("glow_red");
    ext.glow_green = ED_FieldOffset("glow_green");
    ext.glow_blue = ED_FieldOffset("glow_blue");
    ext.items2 = ED_FieldOffset("items2");
    ext.gravity = ED_FieldOffset("gravity");
    ext.gravityorg = ED_FieldOffset("gravityorg");
    ext.autoanimagic = ED_FieldOffset("autoanimagic");
    ext.autoanimagic_lowframe = ED_FieldOffset("autoanimagic_lowframe");
    ext.targetname = ED_FieldOffset("targetname");
    ext.th_die = ED_FieldOffset("th_die");
}
