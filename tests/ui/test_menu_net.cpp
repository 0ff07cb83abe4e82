#include "ui/menus/menu_net.h"

#include "client/client.h"
#include "client/keys.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/host_clock.h"
#include "core/strings.h"
#include "net/net.h"
#include "net/net_datagram.h"
#include "server/server.h"
#include "ui/menus/menu.h"
#include "ui_env.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

// Every command the pages queue, as "name|arg|arg" once the buffer has run.
std::vector<std::string> ran;

void Record() {
    std::string line = Cmd_ArgAt(0);
    for (int i = 1; i < Cmd_ArgCount(); ++i) line += std::string("|") + Cmd_ArgAt(i);
    ran.push_back(line);
}

double fake_net_clock = 0;

class NetMenu : public UiTest {
protected:
    void Start(const std::vector<std::string>& args = {}) {
        StartCore({}, args);
        Prepare();
    }
    bool StartDrawn(const std::vector<std::string>& args = {}) {
        if (!StartDrawing(640, 480, {}, args)) return false;
        Prepare();
        return true;
    }
    void Prepare() {
        for (const char* name :
             {"name", "color", "connect", "map", "maxplayers", "listen", "disconnect", "stopdemo", "quit"})
            Cmd_AddCommand(name, Record);
        for (const auto& [variable, value] :
             std::vector<std::pair<cvar_rec*, const char*>>{{&cl_name, "player"},
                                                            {&cl_color, "0"},
                                                            {&hostname, "UNNAMED"},
                                                            {&coop, "0"},
                                                            {&teamplay, "0"},
                                                            {&skill, "1"},
                                                            {&fraglimit, "0"},
                                                            {&timelimit, "0"}})
            TestCore_SetVariable(*variable, value);
        ran.clear();
        net_hooks.clock = [] { return fake_net_clock; };
        net.tcpip_available = true;
        net.ipx_available = false;
        net.hostport = kDefaultHostPort;
        svs.maxclients = 1;
        svs.maxclientslimit = 8;
        host_realclock = 100;
    }
    static void Keys(std::initializer_list<int> keys) {
        for (int key : keys) M_HandleKey(key);
    }
    static void Type(const char* text) {
        for (; *text; ++text) M_HandleKey(static_cast<unsigned char>(*text));
    }
    static std::vector<std::string> Run() {
        ran.clear();
        Cbuf_Run();
        return ran;
    }
    // Multiplayer page entry `entry`, then the network type under the cursor, to the LAN page.
    static void ToLanPage(int entry) {
        M_OpenMultiplayerPage();
        menu.cursor[kMenuMultiplayer] = entry;
        Keys({Key::Enter, Key::Enter});
    }
};

using Strings = std::vector<std::string>;

TEST_F(NetMenu, NetworkTypeSkipsWhatIsNotAvailable) {
    Start();
    // Only TCP/IP: opening lands on it, and Up and Down stay there.
    M_OpenNetTypePage();
    EXPECT_EQ(menu.cursor[kMenuNetType], kNetTcpip);
    Keys({Key::UpArrow});
    EXPECT_EQ(menu.cursor[kMenuNetType], kNetTcpip);
    Keys({Key::DownArrow});
    EXPECT_EQ(menu.cursor[kMenuNetType], kNetTcpip);

    // Both LAN drivers: Down from TCP/IP goes round past modem and serial to IPX.
    net.ipx_available = true;
    Keys({Key::DownArrow});
    EXPECT_EQ(menu.cursor[kMenuNetType], kNetIpx);
    Keys({Key::UpArrow});
    EXPECT_EQ(menu.cursor[kMenuNetType], kNetTcpip);

    // Nothing at all: the multiplayer page does not go on, and the page itself does not hang.
    net.ipx_available = net.tcpip_available = false;
    M_OpenMultiplayerPage();
    Keys({Key::Enter});
    EXPECT_EQ(menu.page, kMenuMultiplayer);
    M_OpenNetTypePage();
    Keys({Key::DownArrow, Key::UpArrow});
    EXPECT_EQ(menu.page, kMenuNetType);
}

TEST_F(NetMenu, LanPagePortText) {
    Start();
    const struct {
        const char* typed;  // after clearing the text
        const char* text;
        unsigned port;
    } cases[] = {
        {"080", "80", 80},           // a leading zero goes
        {"70000", "7000", 7000},     // the digit that passes 65535 is refused
        {"65535", "65535", 65535},   // the largest port
        {"123456", "12345", 12345},  // five digits at most
        {"4x2", "42", 42},           // only digits reach the port
    };
    for (const auto& c : cases) {
        netmenu.lan_cursor = kLanUnplaced;
        ToLanPage(kMultiJoin);
        Keys({Key::DownArrow});  // join address -> port
        ASSERT_EQ(netmenu.lan_cursor, kLanPort);
        EXPECT_STREQ(netmenu.lan_port_text, "26000");
        for (int i = 0; i < 6; ++i) Keys({Key::Backspace});
        EXPECT_STREQ(netmenu.lan_port_text, "0");
        Type(c.typed);
        EXPECT_STREQ(netmenu.lan_port_text, c.text) << c.typed;
        EXPECT_EQ(netmenu.lan_port, c.port) << c.typed;
        Keys({Key::Escape});
        EXPECT_EQ(net.hostport, kDefaultHostPort) << "the port is taken only when the page goes on";
    }
}

TEST_F(NetMenu, LanPageRows) {
    Start();
    // A join over TCP/IP starts on the address, over IPX on the search.
    ToLanPage(kMultiJoin);
    EXPECT_EQ(netmenu.lan_cursor, kLanJoinAddress);
    netmenu.lan_cursor = kLanUnplaced;
    net.ipx_available = true;
    M_OpenMultiplayerPage();
    menu.cursor[kMenuNetType] = kNetIpx;
    Keys({Key::Enter});
    M_NetTypeKey(Key::Enter);
    EXPECT_EQ(netmenu.lan_cursor, kLanSearchOrOk);

    // A new game never rests on the join address.
    netmenu.lan_cursor = kLanJoinAddress;
    ToLanPage(kMultiNewGame);
    EXPECT_EQ(netmenu.lan_cursor, kLanSearchOrOk);
    Keys({Key::DownArrow});
    EXPECT_EQ(netmenu.lan_cursor, kLanPort);
    Keys({Key::UpArrow});
    EXPECT_EQ(netmenu.lan_cursor, kLanSearchOrOk);
    Keys({Key::UpArrow});
    EXPECT_EQ(netmenu.lan_cursor, kLanPort);

    // OK takes the port and goes on to the game options.
    Keys({Key::Backspace, '1', Key::DownArrow, Key::Enter});
    EXPECT_EQ(menu.page, kMenuGameOptions);
    EXPECT_EQ(net.hostport, 26001);
    EXPECT_EQ(Run(), Strings{"stopdemo"});
}

TEST_F(NetMenu, JoiningByAddressConnectsAndComesBackOnFailure) {
    Start();
    ToLanPage(kMultiJoin);
    // A double quote cannot end the address and run the rest.
    Type("10.0.0.1:26001\";quit;\"x");
    EXPECT_EQ(std::string(netmenu.join_address).size(), static_cast<std::size_t>(kJoinAddressLength));
    Keys({Key::Backspace});
    Keys({Key::Enter});
    EXPECT_EQ(menu.page, kMenuNone);
    EXPECT_EQ(key_dest, KeyDest::Game);
    const Strings lines = Run();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "stopdemo");
    EXPECT_EQ(lines[1], "connect|10.0.0.1:26001;quit;");

    // The connect fails: the LAN page comes back with the reason, once.
    Com_StrCopyTo(dgram_return_reason, "No Response");
    M_NetConnectFailed();
    EXPECT_EQ(menu.page, kMenuLan);
    EXPECT_EQ(key_dest, KeyDest::Menu);
    M_Close();
    M_NetConnectFailed();
    EXPECT_EQ(menu.page, kMenuNone);

    // Leaving the network-type page for the LAN page clears the old reason.
    M_OpenNetTypePage();
    Keys({Key::Enter});
    EXPECT_STREQ(dgram_return_reason, "");
}

TEST_F(NetMenu, SetupPageEditsAndAccepts) {
    Start();
    Cvar_Set("_cl_color", "45");  // top 2, bottom 13
    M_OpenSetupPage();
    EXPECT_EQ(menu.cursor[kMenuSetup], 4);
    EXPECT_EQ(netmenu.setup_top, 2);
    EXPECT_EQ(netmenu.setup_bottom, 13);
    EXPECT_STREQ(netmenu.setup_name, "player");

    // Colours wrap over 0..13 and change only on their own rows.
    Keys({Key::UpArrow, Key::RightArrow});  // bottom 13 -> 0
    EXPECT_EQ(netmenu.setup_bottom, 0);
    Keys({Key::UpArrow, Key::LeftArrow, Key::LeftArrow, Key::LeftArrow});  // top 2 -> 13
    EXPECT_EQ(netmenu.setup_top, 13);
    Keys({Key::UpArrow, Key::LeftArrow});  // name row: no colour change
    EXPECT_EQ(netmenu.setup_top, 13);

    // The name: 15 characters at most, no double quotes.
    for (int i = 0; i < 6; ++i) Keys({Key::Backspace});
    Type("a\"b;quit;echo x y z w");
    EXPECT_STREQ(netmenu.setup_name, "ab;quit;echo x ");
    Keys({Key::UpArrow});
    Keys({Key::Backspace});
    Type("srv");
    Keys({Key::UpArrow, Key::Enter});  // Accept
    EXPECT_EQ(menu.page, kMenuMultiplayer);
    EXPECT_EQ(Run(), (Strings{"name|ab;quit;echo x ", "color|13|0"}));
    EXPECT_STREQ(Cvar_TextOf("hostname"), "UNNAMEsrv");

    // Nothing changed: nothing is queued.
    Cvar_Set("_cl_name", "ab;quit;echo x ");
    Cvar_Set("_cl_color", "208");
    M_OpenSetupPage();
    Keys({Key::Enter});
    EXPECT_EQ(Run(), Strings{});
}

TEST_F(NetMenu, GameOptionsChanges) {
    Start();
    ToLanPage(kMultiNewGame);
    Keys({Key::Enter});
    ASSERT_EQ(menu.page, kMenuGameOptions);
    EXPECT_EQ(netmenu.max_players, 8) << "one player is raised to the slot limit";

    auto at = [](int row, std::initializer_list<int> keys) {
        menu.cursor[kMenuGameOptions] = row;
        Keys(keys);
    };
    // Players: not above the slot limit (raising the warning), not below 2.
    at(1, {Key::RightArrow});
    EXPECT_EQ(netmenu.max_players, 8);
    EXPECT_TRUE(netmenu.players_warning);
    EXPECT_EQ(netmenu.players_warning_time, 100);
    for (int i = 0; i < 10; ++i) at(1, {Key::LeftArrow});
    EXPECT_EQ(netmenu.max_players, 2);

    const struct {
        int row;
        const char* variable;
        const char* before;
        int key;
        float after;
    } cases[] = {
        {2, "coop", "0", Key::Enter, 1},
        {2, "coop", "1", Key::LeftArrow, 0},
        {3, "teamplay", "2", Key::RightArrow, 0},
        {3, "teamplay", "0", Key::LeftArrow, 2},
        {4, "skill", "3", Key::RightArrow, 3},
        {4, "skill", "0", Key::LeftArrow, 0},
        {5, "fraglimit", "100", Key::Enter, 0},
        {5, "fraglimit", "0", Key::LeftArrow, 100},
        {6, "timelimit", "55", Key::RightArrow, 60},
        {6, "timelimit", "0", Key::LeftArrow, 60},
    };
    for (const auto& c : cases) {
        Cvar_Set(c.variable, c.before);
        at(c.row, {c.key});
        EXPECT_EQ(Cvar_NumberOf(c.variable), c.after) << c.variable << " from " << c.before;
    }

    // Episodes wrap over the seven of the base game and its extra maps; the level starts again.
    netmenu.level = 1;
    at(7, {Key::LeftArrow});
    EXPECT_EQ(netmenu.episode, 7);
    EXPECT_STREQ(M_EpisodeTitle(7), "Extra Maps");
    EXPECT_EQ(netmenu.level, 0);
    at(8, {Key::RightArrow, Key::LeftArrow});  // no extra maps: the level stays
    EXPECT_EQ(netmenu.level, 0);
    at(7, {Key::RightArrow});
    EXPECT_EQ(netmenu.episode, 0);
    at(8, {Key::LeftArrow});
    EXPECT_EQ(netmenu.level, 1);
    EXPECT_STREQ(M_LevelMapName(0, 1), "ashvault");
}

TEST_F(NetMenu, AddonTablesAndTeamplay) {
    const struct {
        const char* arg;
        int episodes, levels, teamplay_top;
    } cases[] = {{"-skarn", 4, 17, 6}, {"-tavrenic", 6, 18, 2}, {"", 8, 40, 2}};
    for (const auto& c : cases) {
        TestCore_SetArgs({c.arg});
        EXPECT_EQ(M_EpisodeCount(), c.episodes) << c.arg;
        int levels = 0;
        for (int e = 0; e < M_EpisodeCount(); ++e) {
            levels += M_EpisodeLevelCount(e);
            EXPECT_STRNE(M_EpisodeTitle(e), "") << c.arg << e;
            for (int l = 0; l < M_EpisodeLevelCount(e); ++l) {
                EXPECT_STRNE(M_LevelMapName(e, l), "") << c.arg << e << l;
                EXPECT_STRNE(M_LevelTitle(e, l), "") << c.arg << e << l;
            }
        }
        EXPECT_EQ(levels, c.levels) << c.arg;
        EXPECT_STREQ(M_LevelMapName(0, 0), "start") << c.arg;
        EXPECT_STREQ(M_LevelMapName(c.episodes, 0), "") << c.arg;
    }
    Start({"-skarn"});
    M_OpenGameOptionsPage();
    menu.cursor[kMenuGameOptions] = 3;
    Cvar_Set("teamplay", "6");
    Keys({Key::RightArrow});
    EXPECT_EQ(Cvar_NumberOf("teamplay"), 0);
    Keys({Key::LeftArrow});
    EXPECT_EQ(Cvar_NumberOf("teamplay"), 6);
}

TEST_F(NetMenu, BeginGameHostsTheChosenMap) {
    Start();
    M_OpenGameOptionsPage();
    netmenu.max_players = 4;
    netmenu.episode = 0;
    netmenu.level = 1;
    Keys({Key::Enter});
    EXPECT_EQ(menu.page, kMenuNone);
    EXPECT_EQ(Run(), (Strings{"listen|0", "maxplayers|4", "map|ashvault"}));

    sv.active = 1;
    M_OpenGameOptionsPage();
    Keys({Key::Enter});
    EXPECT_EQ(Run(), (Strings{"disconnect", "listen|0", "maxplayers|4", "map|ashvault"}));

    // The extra-maps episode without maps has nothing to host: the running game stays.
    M_OpenGameOptionsPage();
    netmenu.episode = 7;
    netmenu.level = 0;
    Keys({Key::Enter});
    EXPECT_EQ(Run(), Strings{});
    EXPECT_EQ(menu.page, kMenuGameOptions);
}

TEST_F(NetMenu, ExtraMapsComeFromBothMapFolders) {
    auto touch = [this](const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(base / path).parent_path());
        std::ofstream(base / path) << "x";
    };
    touch("ov1/maps/tower.bsp");
    touch("ov1/maps/notes.txt");
    touch("brimvale/maps/Tower.bsp");  // the same map again
    touch("brimvale/maps/cellar.bsp");
    touch("brimvale/maps/" + std::string(40, 'n') + ".bsp");  // too long to host by name
    Start();
    M_OpenGameOptionsPage();
    ASSERT_EQ(M_ExtraMapCount(), 2);
    EXPECT_STREQ(M_ExtraMapName(0), "tower");
    EXPECT_STREQ(M_ExtraMapName(1), "cellar");
    EXPECT_STREQ(M_ExtraMapName(2), "");
    EXPECT_EQ(M_EpisodeLevelCount(7), 2);
    EXPECT_STREQ(M_LevelTitle(7, 1), "Extra Map");

    netmenu.episode = 7;
    netmenu.level = 1;
    Keys({Key::Enter});
    EXPECT_EQ(Run().back(), "map|cellar");
}

TEST_F(NetMenu, SearchThatFindsNothingReturnsToTheLanPage) {
    Start();
    ToLanPage(kMultiJoin);
    netmenu.lan_cursor = kLanSearchOrOk;
    Keys({Key::Enter});
    ASSERT_EQ(menu.page, kMenuSearch);
    EXPECT_TRUE(net.slist_in_progress);
    EXPECT_FALSE(net.slist_local) << "the search goes over the network only";

    // The search ends 1.5 s after it starts; the page waits 3 s more.
    for (fake_net_clock = 0; net.slist_in_progress && fake_net_clock < 10; fake_net_clock += 0.05)
        M_SearchStep();
    EXPECT_FALSE(net.slist_in_progress);
    host_realclock = 101;
    M_SearchStep();
    EXPECT_EQ(menu.page, kMenuSearch);
    host_realclock = 103.9;
    M_SearchStep();
    EXPECT_EQ(menu.page, kMenuSearch);
    host_realclock = 104;
    M_SearchStep();
    EXPECT_EQ(menu.page, kMenuLan);
}

TEST_F(NetMenu, FoundServersAreListedSortedAndJoined) {
    Start();
    fake_net_clock = 20;
    M_OpenSearchPage();
    const struct {
        const char* name;
        const char* connect;
    } found[] = {{"zeta", "10.0.0.3"}, {"Alpha", "10.0.0.1"}, {"alpha", "host\";quit;\""}};
    for (const auto& f : found) {
        server_listing& s = net.listings[net.listing_count++];
        s = {};
        Com_StrCopyTo(s.name, f.name);
        Com_StrCopyTo(s.connect_name, f.connect);
    }
    fake_net_clock = 30;
    M_SearchStep();  // the last poll ends the search
    M_SearchStep();
    ASSERT_EQ(menu.page, kMenuServerList);
    M_SortServerList();
    EXPECT_STREQ(net.listings[0].name, "Alpha");
    EXPECT_STREQ(net.listings[1].name, "alpha");
    EXPECT_STREQ(net.listings[2].name, "zeta");

    Keys({Key::UpArrow});
    EXPECT_EQ(menu.cursor[kMenuServerList], 2);
    Keys({Key::RightArrow, Key::RightArrow});
    EXPECT_EQ(menu.cursor[kMenuServerList], 1);
    Keys({Key::Enter});
    EXPECT_EQ(menu.page, kMenuNone);
    EXPECT_EQ(Run(), Strings{"connect|host;quit;"});
    M_NetConnectFailed();
    EXPECT_EQ(menu.page, kMenuServerList);

    // An emptied list: keys do nothing harmful.
    net.listing_count = 0;
    Keys({Key::DownArrow, Key::Enter});
    EXPECT_EQ(menu.page, kMenuServerList);
    EXPECT_EQ(Run(), Strings{});
}

TEST_F(NetMenu, PagesDrawTheirNotices) {
    if (!StartDrawn()) GTEST_SKIP() << "no GL display";
    const int x = M_OffsetX();
    auto lit = [&](int mx, int y) { return At(x + mx + 2, y + 2) == kRgbWhite; };
    auto draw = [](void (*page)()) {
        Clear();
        page();
    };

    // The multiplayer notice shows only when no network is available.
    draw(M_DrawMultiplayerPage);
    EXPECT_FALSE(lit(52, 148));
    net.tcpip_available = false;
    draw(M_DrawMultiplayerPage);
    EXPECT_TRUE(lit(52, 148));
    net.tcpip_available = true;

    // The too-many-players warning shows for 5 s.
    M_OpenGameOptionsPage();
    menu.cursor[kMenuGameOptions] = 1;
    Keys({Key::RightArrow});
    host_realclock = 104.9;
    draw(M_DrawGameOptionsPage);
    EXPECT_TRUE(lit(80, 146));
    host_realclock = 105;
    draw(M_DrawGameOptionsPage);
    EXPECT_FALSE(lit(80, 146));
    EXPECT_FALSE(netmenu.players_warning);

    // An empty extra-maps episode and an empty server list still draw.
    netmenu.episode = 7;
    draw(M_DrawGameOptionsPage);
    EXPECT_TRUE(lit(160, 112));
    net.listing_count = 0;
    M_OpenServerListPage();
    Com_StrCopyTo(dgram_return_reason, "No Response");
    draw(M_DrawServerListPage);
    EXPECT_TRUE(lit(16, 148));
    EXPECT_FALSE(lit(0, 32)) << "no cursor without servers";

    // Every page draws.
    for (auto page : {M_DrawSetupPage, M_DrawNetTypePage, M_DrawLanPage, M_DrawSerialPage, M_DrawModemPage})
        draw(page);
}

}  // namespace
