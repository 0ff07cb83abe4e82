// The narrow places where the core reaches upward. host/ fills these at start-up; until then
// (and in tests) each hook is empty and the core behaves as on a host without that subsystem.
#pragma once

struct sizebuf;

struct core_hooks_t {
    // Sound: plays a sound without position (the console's talk beep).
    void (*local_sound)(const char* name) = nullptr;
    // 2-D: draws the loading-disc icon while a file is read from disk.
    void (*disc_icon)() = nullptr;
    // Host: the real time of the current frame in seconds (the console's notify times).
    double (*real_clock)() = nullptr;
    // The screen's width in pixels, or 0 before video starts.
    int (*screen_width)() = nullptr;

    // Client: connected to a server (local or remote), playing back a demo, and the reliable
    // message that string commands are appended to.
    bool (*client_connected)() = nullptr;
    bool (*demo_playback)() = nullptr;
    sizebuf* (*client_message)() = nullptr;
    // Client: expands teamplay macros in a text (for "say" and "echo" with cl_parsesay set).
    const char* (*expand_macros)(const char* text) = nullptr;

    // Server: a local server is running, and text printed to all of its clients.
    bool (*server_active)() = nullptr;
    void (*print_to_all)(const char* text) = nullptr;
};

extern core_hooks_t core_hooks;

// Set while the screen must not be redrawn (long prints, loading, shutdown); read by the screen.
extern bool scr_disabled_for_loading;
