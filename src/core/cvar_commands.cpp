// The script vocabulary over console variables, used mostly by menu files and configuration
// scripts. Results are stored by replacement (Cvar_Replace): no announcement, no game-mode
// rule, and any link is broken. The arithmetic and bit commands also leave their result in
// "temp2" so that a script can read the last result.
#include "core/cvar_commands.h"

#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/strings.h"
#include "core/token.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Counts the terminating zero, so a result text holds at most 999 characters.
constexpr int kWorkBufferSize = 1000;
constexpr float kDefaultBoundMin = 0;
constexpr float kDefaultBoundMax = 8192;
constexpr int kBitCount = 32;
// The distance between a plain character and its highlighted twin.
constexpr unsigned char kHighlightBit = 128;
constexpr const char* kResultVariable = "temp2";

// The variable of that name, or null after "'<name>' or not found".
cvar_rec* RequireVariable(const char* name) {
    cvar_rec* variable = Cvar_Lookup(name);
    if (!variable) Con_Write("'%s' or not found\n", name);
    return variable;
}

// A literal number as the run time scans it; 0 when it does not scan.
float ScanNumber(const char* text) {
    float number = 0;
    // Only the start of the text has to be a number: "12abc" scans as 12.
    if (std::sscanf(text, "%f", &number) != 1) return 0;
    return number;
}

// A source operand: a variable's cached value, else a literal number.
float Operand(const char* text) {
    // The variable is tried first, so one whose name looks like a number hides that literal. A
    // word that is neither counts as 0.
    if (const cvar_rec* variable = Cvar_Lookup(text)) return variable->value;
    return ScanNumber(text);
}

// Truncation toward zero that stays defined for values outside the integer range.
int Truncate(float value) {
    // NaN fails both comparisons below and would reach the cast, whose result is then undefined,
    // so it is handled first.
    if (std::isnan(value)) return 0;
    // INT_MAX has no exact float and rounds up to 2147483648, so >= catches the first value that
    // the cast can't hold. Inside the range the fraction is dropped: -2.7 gives -2.
    if (value >= static_cast<float>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<float>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// Stores the result of an arithmetic or bit command into the variable and into "temp2".
void StoreResult(cvar_rec* variable, const char* text) {
    // The text is used twice, and this first call frees the variable's old string, so the text
    // must not point there. Both callers pass a local buffer. When the variable is "temp2" itself,
    // it simply receives the same text again.
    Cvar_Replace(variable, text);
    if (cvar_rec* result = Cvar_Lookup(kResultVariable))
        Cvar_Replace(result, text);
    else
        Cvar_Create(kResultVariable, text, 0);
}

// Used where the result is a whole number (inc, dec, mov, accum, reset), so the text carries no
// decimals.
void StoreInteger(cvar_rec* variable, int number) {
    char text[kWorkBufferSize];
    std::snprintf(text, sizeof(text), "%d", number);
    StoreResult(variable, text);
}

// The text keeps six decimals and the new value is read back from it: 3 is stored as "3.000000",
// and a result such as 0.0000001 becomes 0.
void StoreDecimal(cvar_rec* variable, float number) {
    char text[kWorkBufferSize];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(number));
    StoreResult(variable, text);
}

// Serves "#", "//" and "eval": the line is accepted and its arguments are ignored.
void Script_Nothing() {}

void Script_DevEcho() {
    if (developer.value == 0) return;
    std::string text;
    // Starts after the command word; each argument is followed by a blank, the last one included.
    for (int i = 1; i < Cmd_ArgCount(); ++i) {
        text += Cmd_ArgAt(i);
        text += ' ';
    }
    text += '\n';
    // Con_Write takes a format, in which a percent sign from the script would be read as a
    // conversion, so the joined text goes through Con_WriteText.
    Con_WriteText(text.c_str());
}

// inc and dec: the variable must exist and is reported with its own message.
void StepVariable(const char* usage, int step) {
    if (Cmd_ArgCount() != 2) {
        Con_WriteText(usage);
        return;
    }
    cvar_rec* variable = Cvar_Lookup(Cmd_ArgAt(1));
    if (!variable) {
        Con_Write("'%s' not found\n", Cmd_ArgAt(1));
        return;
    }
    // A value of 0 decremented gives -1, the plain result of the subtraction.
    StoreInteger(variable, Truncate(variable->value + static_cast<float>(step)));
}

void Script_Dec() {
    StepVariable("usage: dec <variable>\n", -1);
}
void Script_Inc() {
    StepVariable("usage: inc <variable>\n", 1);
}

// Both names must be variables; a literal source is refused, unlike in add and mul. Only the whole
// part is copied, so a source of 2.9 stores 2.
void Script_Mov() {
    if (Cmd_ArgCount() != 3) {
        Con_Write("usage: mov <dst> <src>\n");
        return;
    }
    cvar_rec* destination = RequireVariable(Cmd_ArgAt(1));
    if (!destination) return;
    const cvar_rec* source = RequireVariable(Cmd_ArgAt(2));
    if (!source) return;
    StoreInteger(destination, Truncate(source->value));
}

void Script_Add() {
    if (Cmd_ArgCount() != 3) {
        Con_Write("usage: add <dst> <src>\n");
        return;
    }
    cvar_rec* destination = RequireVariable(Cmd_ArgAt(1));
    if (!destination) return;
    // Both operands are read before the result is stored, so adding a variable to itself doubles
    // it.
    StoreDecimal(destination, destination->value + Operand(Cmd_ArgAt(2)));
}

void Script_Mul() {
    if (Cmd_ArgCount() != 3) {
        Con_Write("usage: mul <dst> <src>\n");
        Con_Write("       mul <dst> <value>\n");
        Con_Write(" will be <dst> = <dst> * <src> \n");
        return;
    }
    cvar_rec* destination = RequireVariable(Cmd_ArgAt(1));
    if (!destination) return;
    // An unknown source word counts as 0 and makes the product 0.
    StoreDecimal(destination, destination->value * Operand(Cmd_ArgAt(2)));
}

void Script_Bound() {
    if (Cmd_ArgCount() == 1) {
        Con_Write("usage: bound <cvar> <min> <max>\n");
        Con_Write("       bound <cvar> <min>\n");
        Con_Write("       bound <cvar>\n");
        Con_Write(" Default <max> is 8192, default <min> is 0\n");
        return;
    }
    cvar_rec* variable = RequireVariable(Cmd_ArgAt(1));
    if (!variable) return;
    // Each limit may be a variable or a literal; a missing one takes its default.
    const float low = Cmd_ArgCount() > 2 ? Operand(Cmd_ArgAt(2)) : kDefaultBoundMin;
    const float high = Cmd_ArgCount() > 3 ? Operand(Cmd_ArgAt(3)) : kDefaultBoundMax;
    float value = variable->value;
    // The lower limit is tested first and wins when the two are crossed: with low 10 and high 5, a
    // value of 7 becomes 10. A value already inside is still stored again, so "100" becomes
    // "100.000000".
    if (value < low)
        value = low;
    else if (value > high)
        value = high;
    StoreDecimal(variable, value);
}

void Script_Concat() {
    if (Cmd_ArgCount() != 3) {
        Con_Write("usage: concat <cvar dst> <cvar value>\n");
        Con_Write("       concat <cvar dst> <string literal>\n");
        return;
    }
    cvar_rec* destination = RequireVariable(Cmd_ArgAt(1));
    if (!destination) return;
    const cvar_rec* source = Cvar_Lookup(Cmd_ArgAt(2));
    // Works on a copy, so the destination may also be the source: "ab" joined to itself gives
    // "abab".
    std::string text = destination->string;
    text += source ? source->string : Cmd_ArgAt(2);
    if (text.size() >= static_cast<std::size_t>(kWorkBufferSize)) text.resize(kWorkBufferSize - 1);
    // Goes straight to Cvar_Replace, so "temp2" keeps the last arithmetic result.
    Cvar_Replace(destination, text.c_str());
}

void Script_ShowVar() {
    if (Cmd_ArgCount() != 3) {
        Con_Write("usage: showvar <cvar dst> <cvar from>\n");
        return;
    }
    cvar_rec* destination = RequireVariable(Cmd_ArgAt(1));
    if (!destination) return;
    const cvar_rec* from = RequireVariable(Cmd_ArgAt(2));
    if (!from) return;
    char text[kWorkBufferSize];
    // Writes the name and the shortest form of the number, such as "volume 0.7". The line is
    // complete before the store, so both arguments may name the same variable.
    std::snprintf(text, sizeof(text), "%s %g", from->name, static_cast<double>(from->value));
    Cvar_Replace(destination, text);
}

void Script_Link() {
    const int argc = Cmd_ArgCount();
    if (argc != 2 && argc != 3) {
        Con_Write("usage: link <cvar org> <cvar reflex>\n");
        Con_Write("       link <cvar to actualize>\n");
        if (!Cvar_Lookup(Cmd_ArgAt(1))) Con_Write("'%s' or not found\n", Cmd_ArgAt(1));
        return;
    }
    cvar_rec* origin = RequireVariable(Cmd_ArgAt(1));
    if (!origin) return;
    if (argc == 3) {
        cvar_rec* reflex = RequireVariable(Cmd_ArgAt(2));
        // Stores a pointer in the origin only, replacing any earlier link. Nothing is copied yet.
        if (reflex) origin->link = reflex;
        return;
    }
    // The one-argument form pushes the origin's text to the linked variable through Cvar_Set, with
    // its announcement and game-mode rule. Since Cvar_Replace clears the link, an origin changed
    // by most commands here must be linked again first.
    if (origin->link) Cvar_Set(origin->link->name, origin->string);
}

// accum and reset: one bit of the variable's integer value set or cleared.
void ChangeBit(const char* usage, bool set) {
    if (Cmd_ArgCount() != 3) {
        Con_WriteText(usage);
        return;
    }
    cvar_rec* variable = RequireVariable(Cmd_ArgAt(1));
    if (!variable) return;
    // Bits are worked on as unsigned, so a negative value keeps its bit pattern and bit 31 can be
    // set; the result is then stored as a negative number.
    const auto bits = static_cast<unsigned>(Truncate(variable->value));
    // The remainder keeps the shift between 0 and 31: bit 33 means bit 1, and -1 means bit 31.
    const auto mask = 1u << (static_cast<unsigned>(Truncate(Operand(Cmd_ArgAt(2)))) % kBitCount);
    // With a value of 5, setting bit 1 gives 7 and clearing bit 0 gives 4.
    StoreInteger(variable, static_cast<int>(set ? bits | mask : bits & ~mask));
}

void Script_Accum() {
    ChangeBit("usage: accum <dst> <bit>\n", true);
}
void Script_Reset() {
    ChangeBit("usage: reset <dst> <bit>\n", false);
}

void Script_Toggle() {
    const int argc = Cmd_ArgCount();
    const char* name = Cmd_ArgAt(1);
    const cvar_rec* variable = Cvar_Lookup(name);
    if (argc == 2) {
        // Reads the number from the text rather than the cached value. A missing variable counts
        // as off, and Cvar_Set then prints that it was not found.
        const bool on = variable && Com_ParseFloat(variable->string) != 0;
        Cvar_Set(name, on ? "0" : "1");
        return;
    }
    if (argc == 3) {
        const double current = variable ? Com_ParseFloat(variable->string) : 0;
        const double high = Operand(Cmd_ArgAt(2));
        // Counts up by one and wraps to 0 past the limit: with a limit of 2, the values run 0, 1,
        // 2, 0.
        const double next = current + 1 > high ? 0 : current + 1;
        char text[kWorkBufferSize];
        std::snprintf(text, sizeof(text), "%f", next);
        // Toggle stores through Cvar_Set, unlike the arithmetic commands, so a server variable is
        // announced and a link is kept.
        Cvar_Set(name, text);
        return;
    }
    Con_Write("toggle <cvar> : toggle cvar\n");
}

// Moves a text between the plain and the highlighted half of the character set.
void Script_ToggleText() {
    if (Cmd_ArgCount() != 2) {
        Con_Write("usage: toggletext <cvar>\n");
        return;
    }
    cvar_rec* variable = RequireVariable(Cmd_ArgAt(1));
    if (!variable) return;
    char text[kWorkBufferSize];
    Com_StrCopyTo(text, variable->string);
    const auto first = static_cast<unsigned char>(text[0]);
    // The first character sets the direction for the whole text. A letter selects highlighting; a
    // first digit, blank or highlighted character selects the way back.
    const bool highlight = first >= 65 && first <= 127;
    for (char* c = text; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        // 33 to 127 move to 161 to 255, and the next line undoes exactly that range: 'a' (97)
        // becomes 225 and returns to 97. Blanks stay as they are.
        if (highlight && byte >= 33 && byte <= 127) *c = static_cast<char>(byte + kHighlightBit);
        if (!highlight && byte >= 161) *c = static_cast<char>(byte - kHighlightBit);
    }
    Cvar_Replace(variable, text);
}

// One item of a '!'-separated list, with '_' shown as a blank.
void Script_ComboBox() {
    const int argc = Cmd_ArgCount();
    if (argc < 3 || argc > 4) {
        Con_Write("usage: combobox <cvar dst> <cvar string> <cvar index>\n");
        return;
    }
    cvar_rec* destination = RequireVariable(Cmd_ArgAt(1));
    if (!destination) return;
    const cvar_rec* list_variable = Cvar_Lookup(Cmd_ArgAt(2));
    const std::string list = list_variable ? list_variable->string : Cmd_ArgAt(2);
    // Without an index argument the first item is taken.
    float index = 0;
    if (argc == 4) {
        const cvar_rec* index_variable = Cvar_Lookup(Cmd_ArgAt(3));
        index = ScanNumber(index_variable ? index_variable->string : Cmd_ArgAt(3));
    }
    std::string item;
    int count = 0;
    for (const char c : list) {
        // Each '!' moves on to the next item: index 1 of "Easy!Very_Hard" gives "Very Hard".
        if (c == '!') {
            ++count;
            continue;
        }
        // The index is compared as a float, so 1.5, a negative number or one past the end matches
        // no item and an empty text is stored.
        if (static_cast<float>(count) != index) continue;
        if (item.size() + 1 < static_cast<std::size_t>(kWorkBufferSize)) item += c == '_' ? ' ' : c;
    }
    Cvar_Replace(destination, item.c_str());
}

void Script_BindDefault() {
    if (Cmd_ArgCount() != 2) {
        Con_Write("usage: bindefault <default builtin profile>\n");
        Con_Write("\tknow bindprofiles: menu, orn, impulses\n");
        return;
    }
    // No key is bound here: the profile is added to the command buffer as script text. "orn"
    // starts by asking for "menu" through this same command.
    const char* profile = Cmd_ArgAt(1);
    if (Com_StrCompare(profile, "menu") == 0) {
        Cbuf_AddText("bind [ menu_up;bind ] menu_down;bind enter menu_exec\n");
    } else if (Com_StrCompare(profile, "orn") == 0) {
        Cbuf_AddText(
            "bindefault menu;bind s \"impulse 10\";bind a +moveleft;bind f +moveright\n;sensitivity 44;"
            "bind SPACE +jump;bind MOUSE1 +forward;bind MOUSE2 +back;bind ` toggleconsole;bind d +attack;"
            "bind s \"impulse 10\"\n");
    } else if (Com_StrCompare(profile, "impulses") == 0) {
        Cbuf_AddText(
            "bind 1 \"impulse 1\";bind 2 \"impulse 2\";bind 3 \"impulse 3\";bind 4 \"impulse 4\";"
            "bind 5 \"impulse 5\";bind 6 \"impulse 6\";bind 7 \"impulse 7\";bind 8 \"impulse 8\";"
            "bind 9 \"impulse 9\";bind 0 \"impulse 10\";");
    } else {
        Con_Write("unknow '%s' bindefault\n", profile);
    }
}

}  // namespace

// Cvar_RegisterVariable refuses names that are commands, so a variable registered after this call
// can't take one of these words.
void Script_Init() {
    Cmd_AddCommand("#", Script_Nothing);
    Cmd_AddCommand("//", Script_Nothing);
    Cmd_AddCommand("decho", Script_DevEcho);
    Cmd_AddCommand("set", Cvar_SetCmd);
    Cmd_AddCommand("dec", Script_Dec);
    Cmd_AddCommand("mov", Script_Mov);
    Cmd_AddCommand("inc", Script_Inc);
    Cmd_AddCommand("add", Script_Add);
    Cmd_AddCommand("mul", Script_Mul);
    Cmd_AddCommand("bound", Script_Bound);
    Cmd_AddCommand("concat", Script_Concat);
    Cmd_AddCommand("showvar", Script_ShowVar);
    Cmd_AddCommand("link", Script_Link);
    Cmd_AddCommand("accum", Script_Accum);
    Cmd_AddCommand("reset", Script_Reset);
    Cmd_AddCommand("toggle", Script_Toggle);
    Cmd_AddCommand("toggletext", Script_ToggleText);
    Cmd_AddCommand("combobox", Script_ComboBox);
    Cmd_AddCommand("cvarlist", Cvar_ListCmd);
    Cmd_AddCommand("bindefault", Script_BindDefault);
    Cmd_AddCommand("eval", Script_Nothing);
}
