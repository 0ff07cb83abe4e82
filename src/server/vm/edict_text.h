// Entity text: the text forms of values, the edict dump, and the reading and writing of the
// "key" "value" blocks of map entity lists and save games. All of it works on the active program.
#pragma once

#include "server/vm/progs_format.h"

#include <cstdio>
#include <string>

struct edict;

// Text forms of a value of a definition type (bit 15 ignored): the display form of dumps and
// traces, and the save form of save games (null `value` is fatal).
std::string PR_ValueText(int type, const pr_word* value);
std::string PR_ValueTextForSave(int type, const pr_word* value);

// Prints the edict's fields ("FREE" for a free one).
void ED_Dump(const edict* ed);
void ED_DumpAll();  // "%i entities" and every edict
// Save games: one edict block, and the block of saved globals.
void ED_Write(std::FILE* file, const edict* ed);
void ED_WriteText(std::string& out, const edict* ed);
void ED_WriteGlobalsText(std::string& out);

// Reads "key" "value" pairs up to the closing brace into the active program's globals.
void ED_ParseGlobals(const char* text);
// Reads one block (after its opening brace) into the edict; returns the text after the block.
// A block with no keys leaves the edict free.
const char* ED_ParseEdictAt(const char* text, edict* ed);
// Parses text into the word(s) of `base` (an area of `base_words` words) that the definition
// names. Returns 1, or 0 when a named field or function does not exist.
int ED_ParseValue(pr_word* base, int base_words, const progs_def_t& def, const char* text);
