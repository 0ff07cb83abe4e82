// The windowed game's start-up, which registers the settings of every subsystem that a
// dedicated server leaves out.
#include "support/game_window.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

TEST(GameSystem, StartupRegistersEachVariableOnce) {
    START_DISPLAY_OR_SKIP(display);
    GameWindow game(display);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.OpenConsole());
    const GameWindow::Mark mark = game.Here();
    ASSERT_TRUE(game.Command("cvarlist", " cvars\n"));
    const std::string log = game.Since({});
    EXPECT_EQ(log.find("Can't register variable"), std::string::npos) << log;
    EXPECT_EQ(log.find("is a command"), std::string::npos) << log;

    // The list's lines: three flag columns, a blank, the name and the quoted text.
    std::map<std::string, int> listed;
    std::istringstream lines(game.Since(mark));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t quote = line.find(" \"");
        if (line.size() > 4 && line[3] == ' ' && quote != std::string::npos && quote > 4)
            ++listed[line.substr(4, quote - 4)];
    }
    EXPECT_GT(listed.size(), 300u);  // the client, renderer, sound and interface ones too
    for (const auto& [name, count] : listed) EXPECT_EQ(count, 1) << name;
}

}  // namespace
