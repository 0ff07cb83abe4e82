// The interface sounds of the menu pages reach the sound core: a key either starts its sound on a
// channel at once or sets the enter-sound flag that the next draw plays.
#include "client/keys.h"
#include "sound/sound_env.h"
#include "ui/menus/menu.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Presses one key on a freshly opened menu page and checks what the sound core then holds. The
// fixture writes the three menu sounds and starts a real sound environment, so a sound counts only
// if it reached a channel. A table gives the page, the keys that prepare it, the key under test
// and the expected result. Each row clears the menu state and the channels, so rows do not depend
// on their order.
const char* const kMove = "misc/menu1.wav";
const char* const kEnter = "misc/menu2.wav";
const char* const kChange = "misc/menu3.wav";

// The names of the sounds now on a channel.
std::vector<std::string> Playing() {
    // Goes up to total_channels, so static channels are covered too, and a sound playing twice is
    // listed twice.
    std::vector<std::string> names;
    for (int i = 0; i < snd.total_channels; ++i)
        if (snd.channels[i].sfx) names.push_back(snd.channels[i].sfx->name);
    return names;
}

// A row expects a sound at once, a raised flag, or neither, as when a key has no effect on the
// current line.
struct menu_sound_case {
    const char* page;
    void (*open)();
    std::initializer_list<int> before;  // keys that put the cursor in place
    int key;
    const char* sound;  // what the key plays at once, or null for nothing
    bool enter_flag;    // whether it leaves the enter sound to the next draw
};

class MenuSounds : public ::testing::Test {
protected:
    void SetUp() override {
        // The files must exist under these names before a key asks for them, as a missing sound
        // would never show up on a channel.
        for (const char* name : {kMove, kEnter, kChange}) env_.write(name, FlatSound(200, 1000));
        env_.start();
        M_RegisterCommands();
        key_dest = KeyDest::Game;
        menu = menu_state_t{};
    }
    SoundEnv env_;
};

TEST_F(MenuSounds, EachPageKeyPlaysItsSound) {
    // Rows with preparing keys need a certain state: Enter makes the keys page wait for a key, so
    // the Escape after it is taken by the wait, and two presses of Up move the setup cursor from
    // accept to a colour.
    const menu_sound_case cases[] = {
        {"main down", M_OpenMainPage, {}, Key::DownArrow, kMove, false},
        {"main enter", M_OpenMainPage, {}, Key::Enter, nullptr, true},
        {"single player up", M_OpenSinglePlayerPage, {}, Key::UpArrow, kMove, false},
        {"load right", M_OpenLoadPage, {}, Key::RightArrow, kMove, false},
        {"load enter on an empty slot", M_OpenLoadPage, {}, Key::Enter, kEnter, false},
        {"help up", M_OpenHelpPage, {}, Key::UpArrow, nullptr, true},
        {"class up", M_OpenClassSelectPage, {}, Key::UpArrow, kMove, false},
        {"class left", M_OpenClassSelectPage, {}, Key::LeftArrow, kChange, false},
        {"options down", M_OpenOptionsPage, {}, Key::DownArrow, kMove, false},
        {"options enter", M_OpenOptionsPage, {}, Key::Enter, nullptr, true},
        {"sound page down", M_OpenSoundPage, {}, Key::DownArrow, kMove, false},
        {"sound page left", M_OpenSoundPage, {}, Key::LeftArrow, kChange, false},
        {"sound page right", M_OpenSoundPage, {}, Key::RightArrow, kChange, false},
        {"sound page enter", M_OpenSoundPage, {}, Key::Enter, nullptr, true},
        {"controls up", M_OpenControlsPage, {}, Key::UpArrow, kMove, false},
        {"keys left", M_OpenKeysPage, {}, Key::LeftArrow, kMove, false},
        {"keys enter", M_OpenKeysPage, {}, Key::Enter, kEnter, false},
        {"keys backspace", M_OpenKeysPage, {}, Key::Backspace, kEnter, false},
        {"keys while waiting", M_OpenKeysPage, {Key::Enter}, Key::Escape, kMove, false},
        {"editor down", M_OpenEditorPage, {}, Key::DownArrow, kMove, false},
        {"multiplayer up", M_OpenMultiplayerPage, {}, Key::UpArrow, kMove, false},
        {"setup down", M_OpenSetupPage, {}, Key::DownArrow, kMove, false},
        {"setup left on accept", M_OpenSetupPage, {}, Key::LeftArrow, nullptr, false},
        {"setup left on a colour",
         M_OpenSetupPage,
         {Key::UpArrow, Key::UpArrow},
         Key::LeftArrow,
         kChange,
         false},
        {"game options down", M_OpenGameOptionsPage, {}, Key::DownArrow, kMove, false},
        {"game options left on begin", M_OpenGameOptionsPage, {}, Key::LeftArrow, nullptr, false},
        {"game options right", M_OpenGameOptionsPage, {Key::DownArrow}, Key::RightArrow, kChange, false},
        {"game options enter on a setting",
         M_OpenGameOptionsPage,
         {Key::DownArrow},
         Key::Enter,
         kEnter,
         false},
        {"server list down", M_OpenServerListPage, {}, Key::DownArrow, kMove, false},
        {"server list enter", M_OpenServerListPage, {}, Key::Enter, kEnter, false},
    };
    for (const menu_sound_case& c : cases) {
        SCOPED_TRACE(c.page);
        menu = menu_state_t{};  // every page's cursor at its start
        c.open();
        for (int key : c.before) M_HandleKey(key);
        // Opening the page and moving the cursor make sounds or raise the flag themselves. Both
        // are cleared here, after the preparing keys and before the tested one, so that only its
        // effect remains.
        S_HaltAllSounds(false);
        menu.enter_sound = false;
        M_HandleKey(c.key);
        const std::vector<std::string> expected =
            c.sound ? std::vector<std::string>{c.sound} : std::vector<std::string>{};
        // The whole list is compared, so an extra sound fails the row as surely as a missing one,
        // and a null sound demands that no channel is in use.
        EXPECT_EQ(Playing(), expected);
        EXPECT_EQ(menu.enter_sound, c.enter_flag);
    }
}

}  // namespace
