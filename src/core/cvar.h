// Console variables: named settings with a text value and its number. Owners declare static
// records and register them at start-up; scripts may create "user" variables with "set".
#pragma once

#include <string>

enum CvarFlag : int { CVAR_ARCHIVE = 1, CVAR_INFO_ONLY = 2, CVAR_SERVER = 4, CVAR_USER = 16 };

struct cvar_rec {
    const char* name;
    char* string;    // the text; a zone copy once registered
    int archive;     // saved to "config.cfg"
    int server;      // changes are announced to the clients of a local server
    int user;        // created or marked by "set"; saved with "set"
    cvar_rec* link;  // copied into by the "link" command
    int spare;
    float value;  // the text as a number
    cvar_rec* next;
    const char* default_text;  // the declared default

    // A static record: name, default text and CvarFlag bits.
    cvar_rec(const char* name_, const char* default_, int flags = 0)
        : name(name_),
          string(nullptr),
          archive(flags & CVAR_ARCHIVE ? 1 : 0),
          server(flags & CVAR_SERVER ? 1 : 0),
          user(flags & CVAR_USER ? 1 : 0),
          link(nullptr),
          spare(0),
          value(0),
          next(nullptr),
          default_text(default_) {}
    cvar_rec() : cvar_rec(nullptr, "") {}
};

extern cvar_rec* cvar_vars;  // newest first

// Puts a static record at the head of the list with a zone copy of its default text; refused
// (with a message) when the name is taken by a variable or a command, and a refused record
// still gets its copy of the default, unlisted, so that no owner reads a null text.
void Cvar_RegisterVariable(cvar_rec* variable);
cvar_rec* Cvar_Lookup(const char* name);  // exact name, or null

// Reading by name. Code reads a variable through its record, declared extern in the owner's
// header (another upper folder's variable in that folder's face header). By name only where
// the record is out of reach or the name is data: a lower folder reading an upper folder's
// variable (registered later, or not at all on this host); the player's name and colour read
// by host commands that also run where the client never registers them; the menu pages and
// rows, which name what they show; the programs' "cvar"; "fog", which reports the numbers of
// the texts rather than its own. The number here is the text's, not `value`.
float Cvar_NumberOf(const char* name);      // 0 when there is no such variable
const char* Cvar_TextOf(const char* name);  // "" when there is no such variable
// Sets the text and number. Nothing happens when the text is unchanged; a server variable
// announces the change to the local server's clients; deathmatch and coop exclude each other.
void Cvar_Set(const char* name, const char* text);
// "0", "1", or the number in "%f" form, through Cvar_Set.
void Cvar_SetNumber(const char* name, float number);
// Adds the server (4), archive (1) and user (16) flags; clears link and spare.
void Cvar_SetFlags(cvar_rec* variable, int flags);
// Replaces the text without Cvar_Set's side effects (script commands): the number is the
// run time's decimal conversion, link and spare are cleared.
void Cvar_Replace(cvar_rec* variable, const char* text);
// Creates a variable of a new name in the zone at the head of the list (name and text copied).
// With the server or info-only flag, a text holding a backslash, a double quote or a ';' is
// refused with "invalid info cvar value\n" and null is returned.
cvar_rec* Cvar_Create(const char* name, const char* text, int flags);
// Appends the variable lines of "config.cfg" (written through Com_ReplaceFile): archive lines
// and "set" lines. Double quotes are left out of names and values so that every line reads
// back; a name that would not read back as one word is quoted.
void Cvar_AppendArchived(std::string& out);

// Completion: the first name (newest first) and the count of names beginning with the prefix
// (an empty prefix matches none), and the printed list of them.
const char* Cvar_FirstMatch(const char* prefix);
int Cvar_CountMatches(const char* prefix);
void Cvar_ListMatches(const char* prefix);

// The "set" and "cvarlist" commands (registered by Script_Init).
void Cvar_SetCmd();
void Cvar_ListCmd();
