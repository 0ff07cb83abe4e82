/*
 * Defines the shared hook table and the redraw flag, false at load.
 */
#include "core/hooks.h"

core_hooks_t core_hooks;
bool scr_disabled_for_loading = false;
