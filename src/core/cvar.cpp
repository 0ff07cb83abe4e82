// The console variable list, setting values, the saved configuration lines, and the "set"
// and "cvarlist" commands.
#include "core/cvar.h"

#include "core/cmd.h"
#include "core/console.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/strings.h"
#include "core/token.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// This file only adds records, at the head, and never unlinks one, so a pointer to a listed record
// stays usable through any later call here.
cvar_rec* cvar_vars = nullptr;

namespace {

// Characters that a value may not hold when it travels in the server's info texts.
bool HasInfoBreakingChar(const char* text) {
    // An empty text contains none of the three characters and is accepted.
    return std::strpbrk(text, "\\\";") != nullptr;
}

// A name written into the configuration so that it reads back as one token.
std::string SavedName(const char* name) {
    std::string out;
    bool needs_quotes = false;
    for (const char* c = name; *c; ++c) {
        // A double quote can't be written inside a quoted token, so it is left out of the name.
        if (*c == '"') continue;
        const auto byte = static_cast<unsigned char>(*c);
        // Blanks, control bytes, bytes from 128 up and the listed punctuation call for quotes: my
        // var is written as "my var". The loop stops at the terminating zero, which strchr would
        // otherwise count as a match.
        if (byte <= 32 || byte >= 128 || std::strchr(";'{}():", *c)) needs_quotes = true;
        out += *c;
    }
    // An empty name is written as a pair of quotes so that the line keeps its number of words.
    return needs_quotes || out.empty() ? "\"" + out + "\"" : out;
}

// A value inside its double quotes: a quote in it would end the value early, so it is dropped.
std::string SavedValue(const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c)
        if (*c != '"') out += *c;
    return out;
}

// Copies before it frees, so the new text may point into the variable's own string. That string
// must already be a zone block, as it is once TakeDefault or Cvar_Create has run.
void StoreText(cvar_rec* variable, const char* text) {
    char* copy = Com_StrDupZone(text);
    Z_Free(variable->string);
    variable->string = copy;
}

// The record's own copy of its default text and its number.
void TakeDefault(cvar_rec* variable) {
    // Overwrites the string without freeing it, so this is meant for a record that holds no text
    // yet.
    const char* initial = variable->default_text ? variable->default_text : "";
    variable->string = Com_StrDupZone(initial);
    variable->value = static_cast<float>(Com_ParseFloat(variable->string));
}

}  // namespace

void Cvar_RegisterVariable(cvar_rec* variable) {
    // Registering the same record twice also ends here: its own name is found, and it is not
    // pushed again, which would make the list point back to itself.
    const bool taken = Cvar_Lookup(variable->name) != nullptr;
    if (taken || Cmd_IsCommand(variable->name)) {
        if (taken)
            Con_Write("Can't register variable %s, allready defined\n", variable->name);
        else
            Con_Write("Cvar_RegisterVariable: %s is a command\n", variable->name);
        // A refused record stays out of the list, but whoever reads it still finds a text.
        if (!variable->string) TakeDefault(variable);
        return;
    }
    TakeDefault(variable);
    variable->next = cvar_vars;
    cvar_vars = variable;
}

cvar_rec* Cvar_Lookup(const char* name) {
    for (cvar_rec* variable = cvar_vars; variable; variable = variable->next)
        if (Com_StrCompare(variable->name, name) == 0) return variable;
    return nullptr;
}

float Cvar_NumberOf(const char* name) {
    const cvar_rec* variable = Cvar_Lookup(name);
    return variable ? static_cast<float>(Com_ParseFloat(variable->string)) : 0.0f;
}

const char* Cvar_TextOf(const char* name) {
    const cvar_rec* variable = Cvar_Lookup(name);
    // This is the record's own string, not a copy. A later change of the variable may overwrite or
    // free it, so a caller that keeps the text must copy it.
    return variable ? variable->string : "";
}

void Cvar_Set(const char* name, const char* text) {
    cvar_rec* variable = Cvar_Lookup(name);
    if (!variable) {
        Con_Write("Cvar_Set: variable %s not found\n", name);
        return;
    }
    if (Com_StrCompare(variable->string, text) == 0) return;
    const std::string value = text;  // the text may be the old value of a linked variable

    // A text of equal length is written over the old one without a new zone block: going from "0"
    // to "1" copies two bytes, the digit and the zero.
    if (Com_StrLen(variable->string) == static_cast<int>(value.size()))
        std::memcpy(variable->string, value.c_str(), value.size() + 1);
    else
        StoreText(variable, value.c_str());
    variable->value = static_cast<float>(Com_ParseFloat(variable->string));

    // Either hook may be unset, so each is tested before it is called.
    if (variable->server && core_hooks.server_active && core_hooks.server_active() &&
        core_hooks.print_to_all) {
        const std::string notice = Com_Format("\"%s\" changed to \"%s\"\n", variable->name, value.c_str());
        core_hooks.print_to_all(notice.c_str());
    }

    // A game is either deathmatch or cooperative.
    if (variable->value != 0) {
        // The nested call sets the other variable to "0", whose value fails the nonzero test
        // above, so the two calls can't chase each other. Setting either one to 0 leaves the other
        // alone.
        if (Com_StrCompare(variable->name, "deathmatch") == 0) Cvar_Set("coop", "0");
        if (Com_StrCompare(variable->name, "coop") == 0) Cvar_Set("deathmatch", "0");
    }
}

void Cvar_SetNumber(const char* name, float number) {
    // Whole 0 and 1 get their short texts; any other number gets six decimals, so 0.5 becomes
    // "0.500000".
    if (number == 0) {
        Cvar_Set(name, "0");
    } else if (number == 1) {
        Cvar_Set(name, "1");
    } else {
        // The longest finite float prints 39 digits, a point, six decimals and perhaps a sign,
        // which fits.
        char text[64];
        std::snprintf(text, sizeof(text), "%f", static_cast<double>(number));
        Cvar_Set(name, text);
    }
}

void Cvar_SetFlags(cvar_rec* variable, int flags) {
    // Flags are only added here, never taken away, and CVAR_INFO_ONLY changes nothing in the
    // record.
    if (flags & CVAR_SERVER) variable->server = 1;
    if (flags & CVAR_ARCHIVE) variable->archive = 1;
    if (flags & CVAR_USER) variable->user = 1;
    variable->link = nullptr;
    variable->spare = 0;
}

void Cvar_Replace(cvar_rec* variable, const char* text) {
    StoreText(variable, text);
    // This conversion is atof, while Cvar_Set and Cvar_NumberOf use Com_ParseFloat.
    variable->value = static_cast<float>(std::atof(variable->string));
    variable->link = nullptr;
    variable->spare = 0;
}

// Doesn't look for an existing name: a second record would sit nearer the head and hide the first,
// so callers look the name up beforehand.
cvar_rec* Cvar_Create(const char* name, const char* text, int flags) {
    // Refused before anything is allocated, so there is nothing to give back.
    if ((flags & (CVAR_SERVER | CVAR_INFO_ONLY)) && HasInfoBreakingChar(text)) {
        Con_Write("invalid info cvar value\n");
        return nullptr;
    }
    void* block = Z_Malloc(static_cast<int>(sizeof(cvar_rec)));
    char* own_name = Com_StrDupZone(name);
    // Z_Malloc returns a raw block, so the constructor runs in place. The default and the current
    // text are separate copies because StoreText frees only the current one.
    auto* variable = new (block) cvar_rec(own_name, Com_StrDupZone(text), flags);
    variable->string = Com_StrDupZone(text);
    variable->value = static_cast<float>(std::atof(variable->string));
    variable->next = cvar_vars;
    cvar_vars = variable;
    return variable;
}

void Cvar_AppendArchived(std::string& out) {
    for (const cvar_rec* variable = cvar_vars; variable; variable = variable->next) {
        const std::string name = SavedName(variable->name);
        const std::string value = SavedValue(variable->string);
        // A record with both marks is written twice, first as name "1" and then as set name "1".
        if (variable->archive) out += name + " \"" + value + "\"\n";
        if (variable->user) out += "set " + name + " \"" + value + "\"\n";
    }
}

const char* Cvar_FirstMatch(const char* prefix) {
    const int length = Com_StrLen(prefix);
    // Ends the search early, since a comparison over no characters could not tell names apart.
    if (length == 0) return nullptr;
    for (const cvar_rec* variable = cvar_vars; variable; variable = variable->next)
        if (Com_StrCompareN(prefix, variable->name, length) == 0) return variable->name;
    return nullptr;
}

int Cvar_CountMatches(const char* prefix) {
    const int length = Com_StrLen(prefix);
    if (length == 0) return 0;
    int count = 0;
    for (const cvar_rec* variable = cvar_vars; variable; variable = variable->next)
        if (Com_StrCompareN(prefix, variable->name, length) == 0) ++count;
    return count;
}

void Cvar_ListMatches(const char* prefix) {
    const int length = Com_StrLen(prefix);
    // Holds pointers to the records' own names, which are not copied and must not be freed.
    std::vector<const char*> names;
    if (length > 0) {
        for (const cvar_rec* variable = cvar_vars; variable; variable = variable->next)
            if (Com_StrCompareN(prefix, variable->name, length) == 0) names.push_back(variable->name);
    }
    Cmd_PrintColumns(names.data(), static_cast<int>(names.size()));
}

void Cvar_SetCmd() {
    const int argc = Cmd_ArgCount();
    // The count includes the command word: "set x 1" has three arguments and "set x 1 s" has four.
    if (argc != 3 && argc != 4) {
        Con_Write("usage: set <variable> <value> [u / s]\n");
        return;
    }
    const char* name = Cmd_ArgAt(1);
    const char* value = Cmd_ArgAt(2);
    cvar_rec* variable = Cvar_Lookup(name);

    if (argc == 3) {
        if (!variable) {
            Cvar_Create(name, value, CVAR_USER);
            return;
        }
        if ((variable->server || variable->archive) && HasInfoBreakingChar(value)) {
            Con_Write("invalid info cvar value\n");
            return;
        }
        // Setting the same text again returns before Cvar_Replace, so the variable keeps its link.
        if (Com_StrCompare(variable->string, value) == 0) return;
        Cvar_Replace(variable, value);
        return;
    }

    const char* flag = Cmd_ArgAt(3);
    int flags = 0;
    if (Com_StrCompare(flag, "a") == 0) {
        flags = CVAR_ARCHIVE;
    } else if (Com_StrCompare(flag, "s") == 0) {
        flags = CVAR_SERVER;
    } else {
        Con_Write("flags can only be 'a' or 's'\n");
        return;
    }
    if (variable) {
        Cvar_SetFlags(variable, flags);
        Cvar_Replace(variable, value);
        return;
    }
    Cvar_Create(name, value, flags);
}

void Cvar_ListCmd() {
    int count = 0;
    for (const cvar_rec* variable = cvar_vars; variable; variable = variable->next) {
        Con_Write("%c%c%c %s \"%s\"\n", variable->archive ? '*' : ' ', variable->server ? 'S' : ' ',
                  variable->user ? 'U' : ' ', variable->name, variable->string);
        ++count;
    }
    Con_Write("%i cvars\n", count);
}
