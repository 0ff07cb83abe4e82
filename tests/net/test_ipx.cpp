// The IPX LAN driver over its UDP carrier: address texts, slots and sequence numbers.
#include "net/net_ipx.h"

#include "net_env.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IpxDriver, AddressTextsAndNames) {
    TestNet_Start();
    net_address a = {};
    // Twelve digits name the node alone: the network becomes zero and the port 26000. The last
    // eight digits hold an IP address, c0a80105 being 192.168.1.5.
    ASSERT_EQ(WIPX_ResolveName("0000c0a80105", a), 0);
    EXPECT_STREQ(WIPX_FormatAddress(a), "00000000:0000c0a80105:26000");
    ASSERT_EQ(WIPX_ResolveName("0a0b0c0d:00007f000001", a), 0);
    EXPECT_STREQ(WIPX_FormatAddress(a), "0a0b0c0d:00007f000001:26000");
    ASSERT_EQ(WIPX_ResolveName("00000000:0000c0a80105:300", a), 0);
    EXPECT_EQ(WIPX_PortOf(a), 300);
    EXPECT_EQ(WIPX_ResolveName("short", a), -1);
    EXPECT_EQ(WIPX_ResolveName("00000000:0000c0a8zz05:1", a), -1);
    EXPECT_EQ(WIPX_ParseAddress("0000", a), -1) << "a text too short to hold the pairs";
}

TEST(IpxDriver, NetworksStartingWithZeroMatchAnyNetwork) {
    TestNet_Start();
    net_address a = {}, b = {};
    WIPX_ParseAddress("00112233:0000c0a80105:26000", a);
    WIPX_ParseAddress("44556677:0000c0a80105:26000", b);
    // The first network begins with 00, so the networks are not compared; node and port agree,
    // hence 0.
    EXPECT_EQ(WIPX_CompareAddresses(a, b), 0);
    WIPX_ParseAddress("11112233:0000c0a80105:26000", a);
    // Now both networks begin with a nonzero byte and differ, which gives -1. A difference in the
    // port alone gives 1, as below.
    EXPECT_EQ(WIPX_CompareAddresses(a, b), -1);
    WIPX_ParseAddress("44556677:0000c0a80105:26001", a);
    EXPECT_EQ(WIPX_CompareAddresses(a, b), 1);
}

TEST(IpxDriver, EighteenSlotsCarryPacketsOverTheirCarrier) {
    TestNet_Start({"+lan", "-nolan", "-ipx", "-ip", "127.0.0.1", "-port", "0"});
    ASSERT_EQ(WIPX_Init(), 0);
    EXPECT_EQ(std::string(net.ipx_address), "00000000:00007f000001");
    // WIPX_Init has already taken slot 0, so the loop opens the other 17.
    std::vector<int> slots = {0};
    for (int i = 1; i < kIpxSlots; ++i) slots.push_back(WIPX_OpenPort(0));
    EXPECT_EQ(slots.back(), kIpxSlots - 1);
    EXPECT_EQ(WIPX_OpenPort(0), -1) << "all 18 slots are taken";
    WIPX_ClosePort(slots.back());

    const int receiver = 1, sender = 2;
    net_address to = {};
    WIPX_LocalAddressOf(receiver, to);
    const std::uint8_t data[] = {'a', 'b'};
    std::uint8_t buffer[32];
    net_address from = {};
    for (int expected = 0; expected < 3; ++expected) {
        // Two bytes of data go out as six: four more travel in front, and the receiver takes them
        // off again and reports two.
        ASSERT_EQ(WIPX_SendTo(sender, data, 2, to), 6);
        int got = 0;
        // The carrier is a real UDP socket, so a packet may not be there at the first read; zero
        // means nothing yet.
        for (int i = 0; i < 1000 && got == 0; ++i)
            got = WIPX_ReceiveFrom(receiver, buffer, sizeof buffer, from);
        ASSERT_EQ(got, 2);
    }
    EXPECT_EQ(WIPX_CarrierPort(WIPX_SocketOfCarrierPort(40000)), 40000);
    EXPECT_EQ(WIPX_CarrierPort(26000), 22000) << "away from the UDP driver's port";
}

}  // namespace
