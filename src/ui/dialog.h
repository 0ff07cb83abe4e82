// The modal yes/no prompt: the question drawn over the dimmed screen while the host waits for
// the answering key.
#pragma once

inline constexpr int kPromptLineLength = 40;

// Shows `text` and waits for 'y', 'n' or Escape; 1 for 'y', else 0. A dedicated host answers 1;
// a host that cannot read the keys (no screen_hooks.pump_messages) answers 0 at once.
int SCR_AskYesNo(const char* text);
// The prompt's lines, centred from 35% of the screen height (the screen layer calls it).
void SCR_DrawPromptText();
