/*
 * Splits text into tokens and turns number text into values. A caller passes each returned pointer
 * back into Com_NextToken until it gets null, and reads the token from com_token in between. That
 * buffer and its quoted flag are global and overwritten by each call, so a token needed for longer
 * must be copied first. The number readers work on any terminated text and do not touch this
 * state.
 */
#include "core/token.h"

#include <cstdlib>

char com_token[kTokenSize];
bool com_token_quoted = false;

namespace {

constexpr int kTokenLimit = kTokenSize - 1;

// Bytes are signed, so those from 128 up count as blanks along with the control codes.
bool IsBlank(char c) {
    // The cast fixes the sign whatever the platform's char is: byte 0xE9 becomes -23 and counts as
    // a blank. The terminating 0 is a blank too, so loops over blanks must test for it separately.
    return static_cast<signed char>(c) <= ' ';
}

bool IsPunctuation(char c) {
    return c == '{' || c == '}' || c == '(' || c == ')' || c == '\'' || c == ':';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsHexPrefix(const char* text) {
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

}  // namespace

const char* Com_NextToken(const char* text) {
    // Cleared before the null check, so at the end of the text the token reads as empty.
    com_token[0] = 0;
    com_token_quoted = false;
    if (!text) return nullptr;

    while (true) {
        while (IsBlank(*text)) {
            if (!*text) return nullptr;
            ++text;
        }
        // Comments are recognised only where a token would start: "a//b" remains a single token.
        if (text[0] == '/' && text[1] == '/') {
            while (*text && *text != '\n') ++text;
            continue;
        }
        break;
    }

    int length = 0;
    // A token longer than the buffer keeps its first 1023 bytes; the rest is read and dropped.
    auto keep = [&length](char c) {
        if (length < kTokenLimit) com_token[length++] = c;
    };

    if (*text == '"') {
        com_token_quoted = true;
        ++text;
        while (*text && *text != '"') keep(*text++);
        com_token[length] = 0;
        // The closing quote is stepped over. If it is absent, the result points at the terminator
        // and the next call returns null.
        return *text ? text + 1 : text;
    }

    if (IsPunctuation(*text)) {
        com_token[0] = *text;
        com_token[1] = 0;
        return text + 1;
    }

    while (!IsBlank(*text) && !IsPunctuation(*text)) keep(*text++);
    com_token[length] = 0;
    return text;
}

int Com_ParseInt(const char* text) {
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    // Unsigned sums wrap on overflow instead of being undefined.
    unsigned value = 0;
    if (IsHexPrefix(text)) {
        text += 2;
        for (int digit; (digit = HexDigit(*text)) >= 0; ++text)
            value = value * 16 + static_cast<unsigned>(digit);
    } else if (*text == '\'') {
        // The character's own code is the value: 'A' gives 65, and no closing apostrophe is
        // required.
        return negative ? -text[1] : text[1];
    } else {
        for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<unsigned>(*text - '0');
    }
    // Negating while unsigned lets "-2147483648" through without signed overflow.
    return static_cast<int>(negative ? 0u - value : value);
}

double Com_ParseFloat(const char* text) {
    while (*text && IsBlank(*text)) ++text;
    double sign = 1;
    if (*text == '-') {
        sign = -1;
        ++text;
    }
    if (IsHexPrefix(text)) {
        text += 2;
        double value = 0;
        for (int digit; (digit = HexDigit(*text)) >= 0; ++text) value = value * 16 + digit;
        return sign * value;
    }
    if (*text == '\'') return sign * text[1];

    double value = 0;
    int digits = 0;
    // -1 means no dot was seen, which differs from 0, a dot before any digit.
    int digits_before_dot = -1;
    for (;; ++text) {
        if (*text == '.') {
            digits_before_dot = digits;
        } else if (*text >= '0' && *text <= '9') {
            value = value * 10 + (*text - '0');
            ++digits;
        } else {
            break;
        }
    }
    // Digits are gathered as one whole number and scaled afterwards: "12.5" gives 125 with 2 of 3
    // digits before the dot, so one factor of 0.1 makes 12.5.
    if (digits_before_dot >= 0)
        for (int i = digits - digits_before_dot; i > 0; --i) value *= 0.1;
    return sign * value;
}

Vec3 Com_ParseVec3(const char* text, bool skip_quotes) {
    Vec3 v;
    for (int i = 0; i < 3; ++i) {
        while (*text == ' ' || (skip_quotes && *text == '\'')) ++text;
        // atof stops at a trailing apostrophe and gives 0 for empty text. The skip that follows
        // halts at the terminator, so missing components stay in bounds.
        v[i] = static_cast<float>(std::atof(text));
        while (*text && *text != ' ') ++text;
    }
    return v;
}
