// The console's edit line: a ring of 32 lines of which one is being typed and the others are
// the history, with editing, command completion and clipboard paste.
#pragma once

inline constexpr int kEditLines = 32;
inline constexpr int kEditLineSize = 256;  // each line holds at most 255 characters
inline constexpr int kEditLineMax = kEditLineSize - 1;
inline constexpr char kPrompt = ']';

struct edit_line_state {
    char lines[kEditLines][kEditLineSize] = {};  // each starts with the prompt
    int edit_line = 0;
    int history_line = 0;
    int cursor = 1;  // 1 is just after the prompt
    bool insert_mode = false;
};
extern edit_line_state key_edit;

// Every line becomes the bare prompt, with the cursor after it (start-up).
void Key_ResetEditLines();
// Empties the line being typed (the console closed).
void Key_ClearEditLine();
// One key for the console line, already shift-translated.
void Key_Console(int key);
// The line being typed, prompt included (for drawing).
const char* Key_EditLineText();
