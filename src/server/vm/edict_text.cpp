// Entity text: the text forms of values, the edict dump, and the reading and writing of the
// "key" "value" blocks of map entity lists and save games.
#include "server/vm/edict_text.h"

#include "core/console.h"
#include "core/error.h"
#include "core/strings.h"
#include "core/token.h"
#include "server/vm/edict.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns the words of edicts and globals into text for the console and for save blocks, and reads
// such blocks back into them. Writing an edict goes through ShownField, which picks the fields to
// show, then PR_ValueText or PR_ValueTextForSave. Reading pulls tokens with Com_NextToken, finds
// the definition by its key and hands the value to ED_ParseValue. Names and offsets are resolved
// against pr_progset, so the right program must be active before a call. The tokenizer leaves each
// token in the shared com_token, so a key has to be copied before its value is read.
constexpr int kMaxKeySize = 64;  // 63 characters of a key
constexpr int kDumpNameWidth = 14;
// A flush threshold, not a cap: once the gathered text is longer than this, ED_Dump prints it and
// starts again.
constexpr std::size_t kDumpTextLimit = 4095;
constexpr std::size_t kDumpCellLimit = 256;
constexpr std::size_t kSaveStringLimit = 4095;
// Text that stands for kNativeFunctionValue, which is not an index into the function table and so
// has no name to look up.
constexpr const char* kSelfCall = "_SelfCall_";
constexpr std::size_t kPrintfBufferSize = 256;  // a formatted cell keeps one byte less

[[gnu::format(printf, 1, 2)]] std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = Com_VFormat(kPrintfBufferSize, format, args);
    va_end(args);
    return text;
}

// Byte offset to edict number: with a stride of 1000, value 3000 is edict 3. Before a layout is
// set the stride is 0, and the raw value is returned instead of dividing by it.
int EntityNumber(int value) {
    return pr_edicts.stride > 0 ? value / pr_edicts.stride : value;
}

const char* FunctionName(int value) {
    const progset_t* set = pr_progset;
    if (value < 0 || value >= set->numfunctions) return nullptr;
    return PR_StringOrNull(set->functions[value].s_name);
}

const char* FieldName(int value) {
    const progs_def_t* def = ED_FieldAtOffset(value);
    return def ? PR_StringOrNull(def->s_name) : nullptr;
}

const char* DefName(const progs_def_t& def) {
    const char* name = PR_StringOrNull(def.s_name);
    return name ? name : "";
}

// Field definitions that dumps and saves skip: vector components ("origin_x") and fields
// that lie outside the shared layout.
const pr_word* ShownField(const edict* ed, const progs_def_t& def) {
    // Any name whose last character but one is an underscore counts as a vector component; the
    // whole vector's own definition already covers those words.
    const char* name = DefName(def);
    const std::size_t length = std::strlen(name);
    if (length >= 2 && name[length - 2] == '_') return nullptr;
    const int size = PR_TypeSize(def.type);
    if (def.ofs + size > pr_edicts.field_words) return nullptr;
    const pr_word* value = ed->fields() + def.ofs;
    // A value whose words are all zero is skipped too. ED_ParseEdictAt zeroes the field area
    // before reading (except for the world), so a field left out of a save reads back as zero.
    for (int i = 0; i < size; ++i) {
        if (value[i].i != 0) return value;
    }
    return nullptr;
}

void AppendCut(std::string& out, const std::string& text) {
    if (text.size() > kDumpCellLimit) {
        out.append(text, 0, kDumpCellLimit);
        out += "...";
    } else {
        out += text;
    }
}

// The save form's escapes come back as what they stand for; any other backslash pair is one
// backslash, as map entity text has always read it.
std::string UnescapeString(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        // A lone backslash at the very end has no partner, so the test of p[1] sends it to the
        // plain branch and keeps the loop from stepping over the terminator.
        if (p[0] == '\\' && p[1]) {
            ++p;
            out += *p == 'n' ? '\n' : (*p == 'r' ? '\r' : '\\');
        } else {
            out += *p;
        }
    }
    return out;
}

[[noreturn]] void EndOfText() {
    Sys_Fatal("ED_ParseEntity: EOF without closing brace");
}

// Reads a value token after a key; the two broken forms of a block are fatal.
const char* ReadValue(const char* text) {
    text = Com_NextToken(text);
    if (!text) EndOfText();
    // Only an unquoted brace closes a block; a quoted "}" is an ordinary value. On return the
    // value is in com_token and lasts until the next token is read.
    if (com_token[0] == '}' && !com_token_quoted) Sys_Fatal("ED_ParseEntity: closing brace without data");
    return text;
}

}  // namespace

std::string PR_ValueText(int type, const pr_word* value) {
    switch (type & ~kDefSaveGlobal) {
        case kTypeVoid:
            return "void";
        case kTypeString: {
            const char* text = PR_StringOrNull(value->i);
            // The string is returned directly, not through Printf, whose buffer would cut it at
            // 255 characters.
            return text ? std::string(text) : Printf("(bad string %d)", value->i);
        }
        case kTypeFloat:
            return Printf("%5.1f", value->f);
        case kTypeVector:
            return Printf("'%5.1f %5.1f %5.1f'", value[0].f, value[1].f, value[2].f);
        case kTypeEntity:
            return Printf("entity %i", EntityNumber(value->i));
        case kTypeField: {
            const char* name = FieldName(value->i);
            return std::string(".") + (name ? name : "?");
        }
        case kTypeFunction: {
            if (value->i == kNativeFunctionValue) return std::string(kSelfCall) + "()";
            const char* name = FunctionName(value->i);
            return std::string(name ? name : "?") + "()";
        }
        case kTypePointer:
            return "pointer";
        default:
            return Printf("bad type %i", type & ~kDefSaveGlobal);
    }
}

// Unlike the display form, this one is meant to be read back by ED_ParseValue: floats get six
// decimals, line breaks are escaped, and references are written as numbers or names instead of raw
// offsets.
std::string PR_ValueTextForSave(int type, const pr_word* value) {
    if (!value) Sys_Fatal("ERROR: No key value pointer\n");
    switch (type & ~kDefSaveGlobal) {
        case kTypeVoid:
            return "void";
        case kTypeString: {
            std::string out;
            const char* text = PR_StringOrNull(value->i);
            // Backslashes are doubled too, so that the text after one is not lost on reading.
            for (const char* p = text ? text : ""; *p && out.size() < kSaveStringLimit; ++p) {
                if (*p == '\n')
                    out += "\\n";
                else if (*p == '\r')
                    out += "\\r";
                else if (*p == '\\')
                    out += "\\\\";
                else
                    out += *p;
            }
            // The loop tests the size before it appends, so a two-character escape can overshoot
            // by one: 4094 characters plus an escape make 4096, cut here to 4095.
            if (out.size() > kSaveStringLimit) out.resize(kSaveStringLimit);
            return out;
        }
        case kTypeFloat:
            return Printf("%f", value->f);
        case kTypeVector:
            return Printf("%f %f %f", value[0].f, value[1].f, value[2].f);
        case kTypeEntity:
            // The edict number, not the byte offset, is stored; ED_ParseValue multiplies it by the
            // stride in force when the text is read.
            return Printf("%i", EntityNumber(value->i));
        case kTypeField: {
            const char* name = FieldName(value->i);
            return name ? name : "";
        }
        case kTypeFunction: {
            if (value->i == kNativeFunctionValue) return kSelfCall;
            const char* name = FunctionName(value->i);
            return name ? name : "";
        }
        default:
            return Printf("bad type %i", type & ~kDefSaveGlobal);
    }
}

void ED_Dump(const edict* ed) {
    if (ed->free) {
        Con_Write("FREE\n");
        return;
    }
    std::string text = Printf("\nEDICT %i:\n", NUM_FOR_EDICT(ed));
    const progset_t* set = pr_progset;
    // Definition 0 is passed over, here and in ED_WriteText, while the globals are walked from 0.
    for (int i = 1; i < set->numfielddefs; ++i) {
        const progs_def_t& def = set->fielddefs[i];
        const pr_word* value = ShownField(ed, def);
        if (!value) continue;
        // Padding is measured from the start of this line, not of the whole text: "health" gets 8
        // spaces to reach 14, and a longer name just pushes its value to the right.
        const std::size_t start = text.size();
        AppendCut(text, DefName(def));
        while (text.size() - start < kDumpNameWidth) text += ' ';
        text += ' ';
        AppendCut(text, PR_ValueText(def.type, value));
        text += '\n';
        // Tested only after a complete line, so a flush never splits one.
        if (text.size() > kDumpTextLimit) {
            Con_WriteText(text.c_str());
            text.clear();
        }
    }
    Con_WriteText(text.c_str());
}

void ED_DumpAll() {
    Con_Write("%i entities\n", pr_edicts.count);
    for (int n = 0; n < pr_edicts.count; ++n) ED_Dump(EDICT_NUM(n));
}

void ED_WriteText(std::string& out, const edict* ed) {
    out += "{\n";
    // A free edict still gets a block, an empty one, so the blocks keep their place in the
    // sequence; ED_ParseEdictAt marks an edict free when its block has no keys.
    if (ed->free) {
        out += "}\n";
        return;
    }
    const progset_t* set = pr_progset;
    for (int i = 1; i < set->numfielddefs; ++i) {
        const progs_def_t& def = set->fielddefs[i];
        const pr_word* value = ShownField(ed, def);
        if (!value) continue;
        out += '"';
        out += DefName(def);
        out += "\" \"";
        out += PR_ValueTextForSave(def.type, value);
        out += "\"\n";
    }
    out += "}\n";
}

void ED_WriteGlobalsText(std::string& out) {
    out += "{\n";
    const progset_t* set = pr_progset;
    for (int i = 0; i < set->numglobaldefs; ++i) {
        const progs_def_t& def = set->globaldefs[i];
        if (!(def.type & kDefSaveGlobal)) continue;
        const int type = def.type & ~kDefSaveGlobal;
        // Of the definitions marked for saving, only strings, floats and entities are written.
        // Zero values are written as well, since ED_ParseGlobals does not clear the globals first
        // and a missing key would leave the old value standing.
        if (type != kTypeString && type != kTypeFloat && type != kTypeEntity) continue;
        out += '"';
        out += DefName(def);
        out += "\" \"";
        out += PR_ValueTextForSave(type, set->globals + def.ofs);
        out += "\"\n";
    }
    out += "}\n";
}

void ED_Write(std::FILE* file, const edict* ed) {
    if (!file) {
        Con_Write("Error: null file to write\n");
        return;
    }
    if (!ed) {
        Con_Write("Error: null epointer in ED_Write\n");
        return;
    }
    std::string text;
    ED_WriteText(text, ed);
    std::fwrite(text.data(), 1, text.size(), file);
}

int ED_ParseValue(pr_word* base, int base_words, const progs_def_t& def, const char* text) {
    const int type = def.type & ~kDefSaveGlobal;
    // Types outside this range store nothing yet report success, so the callers, which turn 0 into
    // a Host_Error, carry on.
    const bool stores = type >= kTypeString && type <= kTypeFunction;
    if (!stores) return 1;
    // A definition of another program may lie beyond this area.
    if (def.ofs + PR_TypeSize(type) > base_words) return 0;
    pr_word* d = base + def.ofs;
    switch (type) {
        case kTypeString:
            d->i = PR_NewString(UnescapeString(text).c_str());
            break;
        case kTypeFloat:
            d->f = static_cast<float>(std::atof(text));
            break;
        case kTypeVector: {
            const Vec3 v = Com_ParseVec3(text, false);
            for (int i = 0; i < 3; ++i) d[i].f = v[i];
            break;
        }
        case kTypeEntity: {
            const int n = std::atoi(text);
            // Called only for its range check, which is fatal for a number outside the array; the
            // result is not needed.
            EDICT_NUM(n);
            d->i = n * pr_edicts.stride;
            break;
        }
        case kTypeField: {
            const progs_def_t* field = ED_FieldByName(text);
            if (!field) {
                Con_Write("Can't find field %s\n", text);
                return 0;
            }
            // The field's own offset, which the save form names, so that a save reads back.
            d->i = field->ofs;
            break;
        }
        case kTypeFunction: {
            progs_function_t* function = ED_FunctionByName(text);
            if (!function) {
                Con_Write("Can't find function %s\n", text);
                return 0;
            }
            // The index into the function table, which is what FunctionName takes to turn the
            // value back into a name.
            d->i = ED_FunctionIndex(function);
            break;
        }
        default:
            break;
    }
    return 1;
}

void ED_ParseGlobals(const char* text) {
    for (;;) {
        text = Com_NextToken(text);
        if (com_token[0] == '}' && !com_token_quoted) return;
        if (!text) EndOfText();
        char key[kMaxKeySize];
        // Copied now because ReadValue overwrites com_token.
        Com_StrCopyTo(key, com_token);
        text = ReadValue(text);
        const progs_def_t* def = ED_GlobalByName(key);
        if (!def) {
            // The value has already been consumed, so skipping an unknown name leaves the reader
            // at the next key.
            Con_Write("'%s' is not a global\n", key);
            continue;
        }
        if (!ED_ParseValue(pr_progset->globals, pr_progset->numglobals, *def, com_token))
            Host_Error("ED_ParseGlobals: parse error");
    }
}

const char* ED_ParseEdictAt(const char* text, edict* ed) {
    // The world keeps what its fields already hold, and the block's keys are laid over that.
    if (ed != EDICT_NUM(0)) ed->clear_fields();
    bool any_key = false;
    bool classname_seen = false;
    for (;;) {
        text = Com_NextToken(text);
        if (com_token[0] == '}' && !com_token_quoted) break;
        if (!text) EndOfText();

        // "angle" holds only the yaw; "light" is the program's "light_lev".
        bool yaw_only = false;
        char key[kMaxKeySize];
        if (std::strcmp(com_token, "angle") == 0) {
            Com_StrCopyTo(key, "angles");
            yaw_only = true;
        } else if (std::strcmp(com_token, "light") == 0) {
            Com_StrCopyTo(key, "light_lev");
        } else {
            Com_StrCopyTo(key, com_token);
        }
        // Strips trailing spaces, so that "wait " finds the field "wait".
        for (std::size_t n = std::strlen(key); n > 0 && key[n - 1] == ' '; --n) key[n - 1] = '\0';

        text = ReadValue(text);
        // Set before the key is judged, so a block holding nothing but skipped or unknown keys
        // still counts as having keys and is not marked free.
        any_key = true;
        if (key[0] == '_') continue;
        if (std::strcmp(key, "classname") == 0) {
            // The first classname wins; later ones are reported and dropped.
            if (classname_seen) {
                Con_Write("Double classname!\n");
                continue;
            }
            classname_seen = true;
        }
        const progs_def_t* def = ED_FieldByName(key);
        if (!def) {
            Con_DevWrite("'%s' is not a field\n", key);
            continue;
        }
        std::string value = com_token;
        // "angle" "90" becomes "angles" "0 90 0", with the yaw as the middle component.
        if (yaw_only) value = "0 " + value + " 0";
        // The engine-native behaviour in place of a program function.
        if (value == kSelfCall && (def->type & ~kDefSaveGlobal) == kTypeFunction &&
            def->ofs < pr_edicts.field_words) {
            // Handled before ED_ParseValue, which would look the text up as a function name; a
            // failed lookup there ends in the Host_Error below.
            ed->fields()[def->ofs].i = kNativeFunctionValue;
            continue;
        }
        if (!ED_ParseValue(ed->fields(), pr_edicts.field_words, *def, value.c_str()))
            Host_Error("ED_ParseEdict: parse error");
    }
    // The flag is only ever set here; a block with keys leaves it as the caller had it.
    if (!any_key) ed->free = 1;
    return text;
}
