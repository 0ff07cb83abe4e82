/*
 * Turns the model script text into table entries and copies an entry into a model slot when a
 * model of that name is finished. Parsing sends each word inside a block to ReadKeyword, which
 * tries the switch words first and the keywords with values after them. Mod_FinishMscript looks an
 * entry up by name and hands its index to Mod_ApplyMscript. Two tables of member pointers drive
 * this: one maps script words to entry fields, the other entry fields to slot fields. The script
 * must be read before models are finished, since a name not found in the table leaves the slot
 * untouched.
 */
#include "assets/scripts_model.h"

#include "assets/model.h"
#include "assets/model_effects.h"
#include "assets/script_file.h"
#include "core/console.h"
#include "core/files.h"
#include "core/strings.h"

#include <string>

mscript_t mscripts[kMaxMscripts];

namespace {

constexpr char kMscriptFile[] = "scripts/models.txt";

// The switch words: each sets its switch, no argument.
struct switch_word {
    const char* word;
    std::int32_t mscript_t::*flag;
};
// Several words may share a field: use_MISSILE sets use_FIRE2, just as the word use_FIRE2 does. A
// new word needs a line here and, to reach the slot, one in kSlotSwitches or a copy in
// Mod_ApplyMscript.
constexpr switch_word kSwitchWords[] = {
    {"use_FIRE2", &mscript_t::use_FIRE2},
    {"use_MISSILE", &mscript_t::use_FIRE2},
    {"use_FIRELAMP", &mscript_t::use_FIRELAMP},
    {"use_BLUEFIRE2", &mscript_t::use_BLUEFIRE2},
    {"use_BLUEFIRE", &mscript_t::use_BLUEFIRE},
    {"use_DOWFIRE", &mscript_t::use_DOWFIRE},
    {"use_ENGINEFIRE2", &mscript_t::use_ENGINEFIRE2},
    {"use_BIGFIRE", &mscript_t::use_BIGFIRE},
    {"use_FOGMAKER", &mscript_t::use_FOGMAKER},
    {"use_FOGMAKERLITE", &mscript_t::use_FOGMAKERLITE},
    {"use_WATERFALL", &mscript_t::use_WATERFALL},
    {"use_SPARKSHOWER", &mscript_t::use_SPARKSHOWER},
    {"use_ALIENBLOOD", &mscript_t::use_ALIENBLOOD},
    {"use_BOLTFX", &mscript_t::use_BOLTFX},
    {"use_SUN", &mscript_t::use_SUN},
    {"use_LASER", &mscript_t::use_LASER},
    {"use_SPIKE", &mscript_t::use_SPIKE},
    {"use_LUX", &mscript_t::use_LUX},
    {"use_WALLSMOKE", &mscript_t::use_WALLSMOKE},
    {"use_LASERBEAM", &mscript_t::use_LASERBEAM},
    {"use_LUX2", &mscript_t::use_LUX2},
    {"use_LIGHT", &mscript_t::use_LIGHT},
    {"use_VORE", &mscript_t::use_VORE},
    {"use_FOOTSOUND", &mscript_t::use_FOOTSOUND},
    {"use_GRASS", &mscript_t::use_GRASS},
    {"use_GRASS2", &mscript_t::use_GRASS2},
    {"use_FLIES1", &mscript_t::use_FLIES1},
    {"use_GIB", &mscript_t::use_GIB},
    {"fullbright", &mscript_t::fullbright},
    {"noshadown", &mscript_t::noshadown},
};

// Where each switch of an entry lands in the slot's switch block.
using slot_script = decltype(modelslot_t::script);
struct slot_switch {
    std::int32_t mscript_t::*from;
    std::int32_t slot_script::*to;
};
// glow and has_effects are not switch words; they are set by the keywords with values and travel
// with the switches.
constexpr slot_switch kSlotSwitches[] = {
    {&mscript_t::use_FIRE2, &slot_script::use_FIRE2},
    {&mscript_t::use_FIRELAMP, &slot_script::use_FIRELAMP},
    {&mscript_t::use_BLUEFIRE2, &slot_script::use_BLUEFIRE2},
    {&mscript_t::use_BLUEFIRE, &slot_script::use_BLUEFIRE},
    {&mscript_t::use_DOWFIRE, &slot_script::use_DOWFIRE},
    {&mscript_t::use_ENGINEFIRE2, &slot_script::use_ENGINEFIRE2},
    {&mscript_t::use_BIGFIRE, &slot_script::use_BIGFIRE},
    {&mscript_t::use_FOGMAKER, &slot_script::use_FOGMAKER},
    {&mscript_t::use_FOGMAKERLITE, &slot_script::use_FOGMAKERLITE},
    {&mscript_t::use_WATERFALL, &slot_script::use_WATERFALL},
    {&mscript_t::use_SPARKSHOWER, &slot_script::use_SPARKSHOWER},
    {&mscript_t::use_ALIENBLOOD, &slot_script::use_ALIENBLOOD},
    {&mscript_t::use_BOLTFX, &slot_script::use_BOLTFX},
    {&mscript_t::use_SUN, &slot_script::use_SUN},
    {&mscript_t::use_LASER, &slot_script::use_LASER},
    {&mscript_t::use_SPIKE, &slot_script::use_SPIKE},
    {&mscript_t::glow, &slot_script::glow},
    {&mscript_t::use_LUX, &slot_script::use_LUX},
    {&mscript_t::use_GIB, &slot_script::use_GIB},
    {&mscript_t::use_GRASS, &slot_script::use_GRASS},
    {&mscript_t::use_GRASS2, &slot_script::use_GRASS2},
    {&mscript_t::use_LUX2, &slot_script::use_LUX2},
    {&mscript_t::use_LASERBEAM, &slot_script::use_LASERBEAM},
    {&mscript_t::use_VORE, &slot_script::use_VORE},
    {&mscript_t::use_LIGHT, &slot_script::use_LIGHT},
    {&mscript_t::has_effects, &slot_script::has_script_effects},
    {&mscript_t::use_WALLSMOKE, &slot_script::use_WALLSMOKE},
    {&mscript_t::use_FLIES1, &slot_script::use_FLIES1},
};

// Each branch reads exactly the values its keyword takes, leaving the cursor at the next keyword.
// token refers to the cursor's own string and changes with every read, so it must not be tested
// after a value has been read. An unknown word is passed over.
void ReadKeyword(scriptfile_cursor& in, mscript_t& entry) {
    const std::string& token = in.token;
    for (const switch_word& word : kSwitchWords) {
        if (ScriptFile_Is(token, word.word)) {
            entry.*word.flag = 1;
            return;
        }
    }
    if (ScriptFile_Is(token, "corona")) {
        entry.corona_value = ScriptFile_Truncate(in.number());
        entry.corona = 1;
    } else if (ScriptFile_Is(token, "glow")) {
        // Three colour values come first, then the radius: "glow 1 0.5 0 200" gives the colour (1,
        // 0.5, 0) and the radius 200.
        for (float& colour : entry.glow_colour) colour = static_cast<float>(in.number());
        entry.glow_radius = ScriptFile_Truncate(in.number());
        entry.glow = 1;
    } else if (ScriptFile_Is(token, "effects")) {
        // The first two values are bit masks gathered over every "effects" line.
        for (int i = 0; i < 2; ++i) {
            const std::int32_t mask = ScriptFile_Truncate(in.number());
            // The masks are kept as floats, so they go through an integer for the or: 1 on one
            // line and 4 on the next give 5.
            entry.effects[i] = static_cast<float>(ScriptFile_Truncate(entry.effects[i]) | mask);
        }
        entry.effects[2] = static_cast<float>(in.number());
        entry.has_effects = 1;
    } else if (ScriptFile_Is(token, "flags")) {
        entry.flags |= ScriptFile_Truncate(in.number());
        entry.has_effects = 1;
    }
}

void ParseMscripts(const std::string& text) {
    const int dropped = ScriptFile_ReadBlocks(
        text, mscripts, [](mscript_t&) {},
        [](scriptfile_cursor& in, mscript_t& entry) { ReadKeyword(in, entry); });
    if (dropped > 0)
        Con_Write("%i model scripts past the table of %i were dropped\n", dropped, kMaxMscripts - 1);
}

}  // namespace

void Mod_LoadMscripts() {
    std::string text;
    if (!ScriptFile_Load(kMscriptFile, text)) {
        const std::string path = std::string(com_gamedir) + "/" + kMscriptFile;
        Con_Write(" &f9000 *Failed to load mscript '%s'&r\n", path.c_str());
        return;
    }
    Con_Write(" *Loaded mscript\n");
    ParseMscripts(text);
}

int Mod_FinishMscript(const char* name, modelslot_t* slot) {
    if (!name || !name[0]) return 0;
    int index = 0;
    // The first entry with the name wins. The empty name was turned away above because it would
    // match the first unused entry.
    for (int i = 1; i < kMaxMscripts && !index; ++i)
        if (Com_StrCompareNoCase(mscripts[i].name, name) == 0) index = i;
    if (!index) return 0;
    Con_DevWrite("Finishing mscript for %s\n", name);
    Mod_ApplyMscript(index, slot);
    // Only a kind that is still None changes, so one assigned earlier survives the script.
    if (slot && slot->effect == ModelEffect::None) slot->effect = ModelEffect::Scripted;
    return index;
}

void Mod_ApplyMscript(int index, modelslot_t* slot) {
    if (index <= 0 || index >= kMaxMscripts) return;
    const mscript_t& entry = mscripts[index];
    if (!entry.name[0]) return;
    if (!slot) {
        Con_Write("model not loaded while triing to setup!\n");
        return;
    }
    if (entry.corona) slot->corona = entry.corona_value;
    // Switches are copied even when 0, so the script replaces the slot's earlier values; corona,
    // flags and effect values are copied only when set.
    for (const slot_switch& pair : kSlotSwitches) slot->script.*pair.to = entry.*pair.from;
    slot->fullbright = entry.fullbright;
    slot->no_shadow = entry.noshadown;
    if (entry.flags) slot->model_flags = entry.flags;
    bool any_effect = entry.flags != 0;
    for (int i = 0; i < 3; ++i) {
        if (entry.effects[i] == 0) continue;
        slot->effect_values[i] = ScriptFile_Truncate(entry.effects[i]);
        any_effect = true;
    }
    // This comes after the switch loop, which writes the same field from has_effects and would
    // overwrite an earlier 1.
    if (any_effect) slot->script.has_script_effects = 1;
}
