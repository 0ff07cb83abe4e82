// The message of the error that a piece of code raises, for tests that expect one.
#pragma once

#include "core/error.h"
#include "os/error.h"

#include <string>

// The message of the `Error` that `f` throws, or "<no error>" when it throws none.
template <typename Error, typename F>
std::string ErrorText(F&& f) {
    try {
        f();
    } catch (const Error& error) {
        return error.what();
    }
    return "<no error>";
}

template <typename F>
std::string HostErrorOf(F&& f) {
    return ErrorText<HostError>(f);
}

template <typename F>
std::string FatalOf(F&& f) {
    return ErrorText<FatalError>(f);
}
