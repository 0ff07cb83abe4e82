// What the console printed while a piece of code ran. The dedicated console writes to standard
// output, so the capture makes the host dedicated for the duration (a dedicated host loads no
// images, so only tests that need no textures print through this).
#pragma once

#include "os/terminal.h"

#include <gtest/gtest.h>

#include <string>

// The text printed while `action` ran, less the file system's "FindFile:" notes.
template <typename Action>
std::string Printed(Action&& action) {
    sys_dedicated = true;
    testing::internal::CaptureStdout();
    struct restore {
        bool capturing = true;
        ~restore() {
            if (capturing) testing::internal::GetCapturedStdout();
            sys_dedicated = false;
        }
    } guard;
    action();  // an exception still ends the capture
    guard.capturing = false;
    const std::string text = testing::internal::GetCapturedStdout();
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(at, 10, "FindFile: ") != 0) kept.append(text, at, end - at);
        at = end;
    }
    return kept;
}
