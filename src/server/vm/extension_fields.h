// The optional entity fields that a program may define beyond the system ones. After the server
// programs load, each is looked up by name in progs.dat; its users read it through
// edict::get_extension and take offset 0 as the field being absent.
#pragma once

// Their byte offsets inside the field area (0 when the program lacks one).
struct extension_fields {
    int chat_time;
    int target[5];  // "target1".."target5"
    int button[6];  // "button3".."button8"
    int ammo_shells1, ammo_nails1, ammo_lava_nails, ammo_rockets1, ammo_multi_rockets, ammo_cells1,
        ammo_plasma;
    int nodrawtoclient, drawonlytoclient;
    int alpha, renderamt, scale;
    int glow_size, glow_red, glow_green, glow_blue;
    int items2, gravity, gravityorg;
    int autoanimagic, autoanimagic_lowframe;
    int targetname, th_die;
};
extern extension_fields pr_ext;
// Looks the extension fields up in the active program (progs.dat after loading).
void PR_FindExtensionFields();
