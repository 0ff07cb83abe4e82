// The text tokenizer shared by commands, scripts, entity text and save games, and the
// number readers that accept decimal, "0x" hexadecimal and 'c' character forms.
#pragma once

#include "core/mathlib.h"

inline constexpr int kTokenSize = 1024;

extern char com_token[kTokenSize];  // the last token read by Com_NextToken
extern bool com_token_quoted;       // it was a quoted token (so "}" in quotes is text, not a brace)

// Reads one token into com_token; returns the rest of the text, or null at its end.
// Comments ("//" to the end of the line) are skipped; "..." is one token; each of { } ( ) ' :
// is a token by itself. Tokens longer than the buffer are cut to 1023 bytes.
const char* Com_NextToken(const char* text);

// Decimal, "0x" hexadecimal or 'c'; an optional leading '-'. No blanks are skipped.
int Com_ParseInt(const char* text);
// Skips leading blanks; decimal with one fraction, "0x" hexadecimal or 'c'.
double Com_ParseFloat(const char* text);
// Three decimal numbers separated by spaces ("1 2 3"); with `skip_quotes` the apostrophes of
// the vector text form ("'1 2 3'") are passed over too. Missing numbers read as 0.
Vec3 Com_ParseVec3(const char* text, bool skip_quotes);
