// The UDP LAN driver: host names, address texts and lookups, and real packets on 127.0.0.1.
#include "net/net_udp.h"

#include "core/cvar.h"
#include "net_env.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives a std::string, so results compare by content and can be searched.
std::string Text(const net_address& a) {
    return WINS_FormatAddress(a);
}

// The machine name is cut at its first dot, unless it is a numeric address, and to 15 characters:
// the 20 letters end at "o".
TEST(UdpDriver, HostNameComesFromTheMachineName) {
    TestNet_Start();
    const struct {
        const char* machine;
        const char* hostname;
    } cases[] = {
        {"gamebox.lan.local", "gamebox"},
        {"192.168.0.7", "192.168.0.7"},
        {"abcdefghijklmnopqrst", "abcdefghijklmno"},
    };
    for (const auto& c : cases) {
        // Back to the default in each round, since a name is replaced only while it still reads
        // "UNNAMED".
        Cvar_Set("hostname", "UNNAMED");
        WINS_NameHostFromMachine(c.machine);
        EXPECT_STREQ(Cvar_TextOf("hostname"), c.hostname) << c.machine;
    }
    WINS_NameHostFromMachine("other");
    EXPECT_STREQ(Cvar_TextOf("hostname"), "abcdefghijklmno") << "a name already set stays";
}

TEST(UdpDriver, ResolvesPartialAndFullDottedAddresses) {
    TestNet_Start();
    const std::uint8_t mine[4] = {192, 168, 1, 20};
    WINS_SetMyAddress(mine);
    net_address a = {};
    ASSERT_EQ(WINS_ResolveName("7", a), 0);
    EXPECT_EQ(Text(a), "192.168.1.7:26000");
    ASSERT_EQ(WINS_ResolveName("10.0.0.1:27000", a), 0);
    EXPECT_EQ(Text(a), "10.0.0.1:27000");
    ASSERT_EQ(WINS_ResolveName("3.4", a), 0);
    EXPECT_EQ(Text(a), "192.168.3.4:26000");
    // In turn: too many digits, a number above 255, a stray letter, an empty part, five parts, and
    // a name under a reserved domain that never resolves.
    for (const char* bad : {"1234.5", "1.300", "1.2x", "1..2", "1.2.3.4.5", "nosuchhost.invalid"})
        EXPECT_EQ(WINS_ResolveName(bad, a), -1) << bad;
}

TEST(UdpDriver, AddressTextsAndComparison) {
    TestNet_Start();
    net_address a = {}, b = {};
    WINS_ParseAddress("10.1.2.3:4567", a);
    EXPECT_EQ(Text(a), "10.1.2.3:4567");
    EXPECT_EQ(a.bytes[0], kInetFamily);
    // 4567 is 17 * 256 + 215, so the first port byte is 17.
    EXPECT_EQ(a.bytes[2], 4567 >> 8) << "the port is big-endian";
    b = a;
    EXPECT_EQ(WINS_CompareAddresses(a, b), 0);
    WINS_SetPort(b, 1);
    // 1 means the same host on another port, and -1 below means a different host.
    EXPECT_EQ(WINS_CompareAddresses(a, b), 1);
    WINS_ParseAddress("10.1.2.4:4567", b);
    EXPECT_EQ(WINS_CompareAddresses(a, b), -1);
}

TEST(UdpDriver, TwoSocketsTalkOverLoopback) {
    TestNet_Start({"+lan", "-ip", "127.0.0.1", "-port", "0"});
    ASSERT_TRUE(net_landrivers[0].initialized);
    EXPECT_STREQ(net.tcpip_address, "127.0.0.1");
    WINS_Listen(true);
    // Port 0 lets the system choose a free port, so the address has to be asked for afterwards.
    const int a = WINS_OpenPort(0);
    ASSERT_NE(a, -1);
    // The accept socket's address, found through its port: send there from another socket.
    net_address own = {};
    WINS_LocalAddressOf(a, own);
    EXPECT_EQ(Text(own).rfind("127.0.0.1:", 0), 0u);

    const int b = WINS_OpenPort(0);
    const std::uint8_t hello[] = {'h', 'i', '!'};
    ASSERT_EQ(WINS_SendTo(b, hello, 3, own), 3);
    std::uint8_t buffer[16];
    net_address from = {};
    int got = 0;
    // Receiving does not block and returns 0 while nothing waits, hence the repeated tries.
    for (int i = 0; i < 1000 && got == 0; ++i) got = WINS_ReceiveFrom(a, buffer, sizeof buffer, from);
    ASSERT_EQ(got, 3);
    EXPECT_EQ(std::string(buffer, buffer + 3), "hi!");
    net_address b_address = {};
    WINS_LocalAddressOf(b, b_address);
    EXPECT_EQ(WINS_CompareAddresses(from, b_address), 0);
    EXPECT_EQ(WINS_ReceiveFrom(a, buffer, sizeof buffer, from), 0) << "nothing more waits";
    WINS_ClosePort(a);
    WINS_ClosePort(b);
}

}  // namespace
