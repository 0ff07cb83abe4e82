// A game folder with the core started on it, for loading assembled programs and running them.
#pragma once

#include "core/error.h"
#include "os/terminal.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/interpreter.h"
#include "server/vm/progs.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/progs_asm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

class VmEnv {
public:
    VmEnv() {
        std::filesystem::create_directories(folder_ / "ov1");
        TestCore_Start({}, folder_.path().c_str());
        pr_progs.builtins = &PR_BuiltinTable;
    }

    std::string game_path(const std::string& name) const { return folder_ / ("ov1/" + name); }
    void write(const std::string& name, const Bytes& bytes) const {
        ASSERT_TRUE(WriteFileBytes(game_path(name), bytes));
    }

    // Writes the program and loads it into `set` (progs.dat by default), laid out as the level's.
    void load(ProgsAssembler& as, progset_t& set = pr_progs) {
        write(set.filename, as.finish());
        const int size = PR_LoadProgset(set.filename, set, kProgsCrcStandard);
        ASSERT_GT(size, 0);
        if (&set == &pr_progs) ED_SetLayout(size, pr_progs.entityfields);
    }
    // Sets up the level's edicts (after load).
    void level(int clients = 1) { ED_SetupLevel(clients); }

private:
    TempFolder folder_;
};

// What the console printed while `f` ran.
inline std::string Printed(const std::function<void()>& f) {
    sys_dedicated = true;
    testing::internal::CaptureStdout();
    f();
    std::string text = testing::internal::GetCapturedStdout();
    sys_dedicated = false;
    return text;
}

// The message of the HostError that `f` throws, and what the console printed meanwhile.
struct ErrorReport {
    std::string message;
    std::string printed;
};
inline ErrorReport HostErrorOf(const std::function<void()>& f) {
    ErrorReport report;
    report.printed = Printed([&] {
        try {
            f();
            report.message = "(no error)";
        } catch (const HostError& error) {
            report.message = error.what();
        }
    });
    return report;
}

inline std::string FatalOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const FatalError& error) {
        return error.what();
    }
    return "(no error)";
}
