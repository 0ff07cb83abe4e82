// The datagram driver: reliable fragments with stop-and-wait acknowledgements, unreliable
// messages, the control messages, the server search replies and the query commands.
//
// Everything read from the network is checked before it is used: a packet whose length field
// claims more than arrived, a control packet cut short and a reliable message growing past
// NET_MAXMESSAGE are turned away without touching any other connection.
#include "net/net_datagram.h"

#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/error.h"
#include "core/message.h"
#include "core/reader.h"
#include "core/strings.h"
#include "os/clock.h"

#include <cstring>
#include <string>
#include <vector>

// Carries game traffic over the LAN drivers in two separate streams. Control packets pass through
// net_message and are read with ControlBody and GetString; they serve searches, connection
// requests and the query commands. Packets of an open connection pass through the shared packet
// buffer, where TakePacket sorts them into unreliable messages, acknowledgements and reliable
// fragments. The reliable side advances while the owner keeps calling Datagram_GetMessage or
// Datagram_CanSendMessage, since no timer of its own drives it. The entry points that search,
// connect and accept use net.landriverlevel as their loop counter, and the helpers below them read
// it to tag listings and connections.
datagram_hooks_t datagram_hooks;
char dgram_return_reason[32] = "";
datagram_stats dgram_stats = {};

namespace {

// Word 0 alone: control packets have no sequence number, unlike the packets of a connection, which
// carry a second word.
constexpr int kControlHeaderSize = 4;
// The text of the read-error message in Datagram_GetMessage spells out this limit as "/20", so the
// two must change together.
constexpr int kMaxReadErrors = 20;
constexpr int kConnectAttempts = 3;
constexpr double kConnectWaitSeconds = 2.5;
constexpr double kConnectWaitStep = 0.001;
constexpr double kRepeatAcceptSeconds = 2.0;
constexpr int kMaxControlString = 1023;  // strings we send are cut so that a reply stays small
constexpr int kControlPacketsPerPoll = 32;
// One less than the size of server_listing::name, leaving room for the NUL. SeparateName relies on
// it when it appends a digit.
constexpr int kListingNameLength = 15;
constexpr int kConnectNameLength = 31;
// How many player numbers "test" asks for when the host is not among the listings, so its player
// count is unknown.
constexpr int kUnlistedPlayers = 16;
constexpr double kPlayerQueryStep = 0.1;
constexpr int kPlayerQueryPolls = 20;
constexpr double kRuleQueryStep = 0.05;
constexpr int kRuleQuerySilentPolls = 40;  // two seconds without an answer end the query
constexpr int kNameClashLimit = 1000;

// One running "test" or "test2" query. The socket belongs to the query from StartQuery until
// EndQuery, and in_progress keeps a second command from replacing it meanwhile.
struct Query {
    bool in_progress = false;
    int lan = 0;
    int socket = kNoSocket;
    int polls = 0;
    net_address address = {};
};

// State shared by all connections of this driver; Datagram_Init sets it back to these defaults and
// then fills in the real driver index.
struct DatagramState {
    int driver_index = kDatagramDriver;
    int read_errors = 0;  // failed reads in a row
    Query player_query;
    Query rule_query;
};

DatagramState dgram;
// One buffer for both directions: SendPacket builds in it and Datagram_GetMessage receives into
// it. A send therefore destroys a received payload that has not been copied out yet.
std::uint8_t packet[kDatagramMaxPacket];

// Declared ahead because the poll records below need the addresses of the two procedures.
void TestPoll(void*);
void Test2Poll(void*);
// Static storage matters here: NET_SchedulePoll links the record itself, so it must outlive the
// wait.
net_poll player_query_poll = {nullptr, 0, TestPoll, nullptr};
net_poll rule_query_poll = {nullptr, 0, Test2Poll, nullptr};

// Writes the highest byte first whatever the machine's own order. 26000 (0x6590) becomes 00 00 65
// 90.
void PutWord(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

landriver& Lan(int index) {
    return net_landrivers[index];
}

// A control packet being written: word 0 is filled in when it is sent.
struct ControlWriter {
    // The four reserved bytes exist before the constructor body runs, so the control code lands at
    // offset 4, where ControlBody starts the body.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kControlHeaderSize);
    explicit ControlWriter(int code) { Byte(code); }
    void Byte(int value) { bytes.push_back(static_cast<std::uint8_t>(value)); }
    // Lowest byte first, the opposite of PutWord: 26000 (0x6590) goes out as 90 65 00 00. The
    // shift is done on an unsigned value so that negative numbers keep their bit pattern.
    void Long(int value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(value) >> (8 * i)));
    }
    void String(const char* text) {
        const int length = text ? Com_StrLen(text) : 0;
        // Cuts long text instead of failing, and a null pointer is written as an empty string. The
        // reader finds a terminating NUL in either case.
        const int kept = length < kMaxControlString ? length : kMaxControlString;
        bytes.insert(bytes.end(), text, text + kept);
        bytes.push_back(0);
    }
    int Send(landriver& lan, int socket, const net_address& to) {
        // The length counts word 0 itself, and ControlBody compares it with the bytes received. A
        // player-information request is 4 + 1 (code) + 1 (number) = 6 bytes.
        PutWord(bytes.data(), PacketFlag::Control | static_cast<std::uint32_t>(bytes.size()));
        return lan.SendTo(socket, bytes.data(), static_cast<int>(bytes.size()), to);
    }
    int Broadcast(landriver& lan, int socket) {
        PutWord(bytes.data(), PacketFlag::Control | static_cast<std::uint32_t>(bytes.size()));
        return lan.SendBroadcast(socket, bytes.data(), static_cast<int>(bytes.size()));
    }
};

// A string ending with a NUL inside the reader; throws when it runs off the end.
std::string GetString(Reader& reader) {
    const std::uint8_t* start = reader.here();
    std::size_t length = 0;
    while (length < reader.remaining() && start[length]) ++length;
    // The scan stopped at the end of the data, not at a NUL. Without this test the skip below
    // would step one byte past the packet.
    if (length == reader.remaining()) reader.fail("unterminated string");
    // The terminator is consumed too, so an empty string still takes one byte.
    reader.skip(length + 1);
    return std::string(reinterpret_cast<const char*>(start), length);
}

// The payload after word 0 of a well-formed control packet (exactly the control flag, the
// length equal to the bytes read), or false.
bool ControlBody(const std::uint8_t* data, int length, Reader& body) {
    // The extra byte is the control code, so an accepted body has at least one byte to read.
    if (length < kControlHeaderSize + 1) return false;
    Reader whole(data, static_cast<std::size_t>(length), "control packet");
    const std::uint32_t word = whole.u32be();
    if (word == 0xffffffffu) return false;
    if ((word & PacketFlag::FlagMask) != PacketFlag::Control) return false;
    // Trailing bytes are refused as well as missing ones; the packets of a connection are treated
    // more loosely in TakePacket, which ignores a surplus.
    if (static_cast<int>(word & PacketFlag::LengthMask) != length) return false;
    body = whole.sub(kControlHeaderSize, length - kControlHeaderSize);
    return true;
}

// Reads into the incoming message: bytes, 0 or -1.
int ReadIncoming(landriver& lan, int socket, net_address& from) {
    // Replaces whatever net_message held, so strings needed after another read must have been
    // copied out, as GetString does.
    const int got = lan.ReceiveFrom(socket, net_message.data, net_message.maxsize, from);
    // An error leaves an empty message, not a negative size, because ListServer takes its length
    // from cursize.
    net_message.cursize = got > 0 ? got : 0;
    return got;
}

// ---- Reliable and unreliable packets ----

int SendPacket(ksocket* sock, std::uint32_t flags, std::uint32_t sequence, const std::uint8_t* data,
               int length) {
    // The length field covers the header as well as the data, which is why TakePacket subtracts
    // the header again.
    PutWord(packet, flags | static_cast<std::uint32_t>(kDatagramHeaderSize + length));
    PutWord(packet + 4, sequence);
    if (length > 0) std::memcpy(packet + kDatagramHeaderSize, data, static_cast<std::size_t>(length));
    return Lan(sock->lan_driver).SendTo(sock->socket, packet, kDatagramHeaderSize + length, sock->address);
}

// The current fragment: its size and flags.
int FragmentOf(const ksocket* sock, std::uint32_t& flags) {
    flags = PacketFlag::Data;
    // A message that fits in one packet, including an empty one, is its own last fragment. An
    // exact multiple of kDatagramMaxData also ends on a full fragment, with no empty one after it.
    if (sock->send_length <= kDatagramMaxData) {
        flags |= PacketFlag::EndOfMessage;
        return sock->send_length;
    }
    return kDatagramMaxData;
}

// Sends the front of send_buffer under a new sequence number. TakeAck has already moved the unsent
// bytes to the front, so no offset is kept.
void SendNextFragment(ksocket* sock) {
    std::uint32_t flags;
    const int length = FragmentOf(sock, flags);
    // Cleared before the send, even if that fails: the sequence number is used up by then, and a
    // repeat has to come from ResendFragment under the same number.
    sock->send_next = 0;
    // On failure last_send_time stays old, so the resend test in Datagram_GetMessage comes due
    // without a fresh wait.
    if (SendPacket(sock, flags, sock->send_sequence++, sock->send_buffer, length) == -1) return;
    sock->last_send_time = net.time;
    ++dgram_stats.packets_sent;
}

void ResendFragment(ksocket* sock) {
    std::uint32_t flags;
    const int length = FragmentOf(sock, flags);
    // Uses the number already spent, send_sequence - 1. A new number would not match what the
    // receiver expects if the first copy was lost, and would pass for new data if it was not.
    if (SendPacket(sock, flags, sock->send_sequence - 1, sock->send_buffer, length) == -1) return;
    sock->last_send_time = net.time;
    ++dgram_stats.packets_resent;
}

void SendAck(ksocket* sock, std::uint32_t sequence, const net_address& to) {
    // A local buffer, not the shared packet: TakeReliable acknowledges before it copies the
    // payload, which still lies in packet.
    std::uint8_t ack[kDatagramHeaderSize];
    PutWord(ack, PacketFlag::Ack | kDatagramHeaderSize);
    PutWord(ack + 4, sequence);
    Lan(sock->lan_driver).SendTo(sock->socket, ack, kDatagramHeaderSize, to);
}

// Accepts the acknowledgement of the one outstanding fragment and prepares the next. If fragment 7
// was sent, send_sequence is 8 and ack_sequence 7: an ACK of 7 passes both tests and raises
// ack_sequence to 8, while a second ACK of 7 fails the second test and changes nothing.
void TakeAck(ksocket* sock, std::uint32_t sequence) {
    if (sequence != sock->send_sequence - 1) {
        Con_DevWrite("Stale ACK received\n");
        return;
    }
    if (sequence != sock->ack_sequence) {
        Con_DevWrite("Duplicate ACK received\n");
        return;
    }
    ++sock->ack_sequence;
    if (sock->ack_sequence != sock->send_sequence) Con_DevWrite("ack sequencing error\n");
    // Subtracts a full fragment even when the last one was shorter, so the result can go below
    // zero; that also means finished and is set back to 0. With two full fragments and 10 bytes,
    // the third ACK leaves 10 - kDatagramMaxData.
    sock->send_length -= kDatagramMaxData;
    if (sock->send_length <= 0) {
        sock->send_length = 0;
        sock->can_send = 1;
        return;
    }
    // The ranges can overlap, hence memmove. Dropping the acknowledged bytes has to wait until
    // now, because a resend reads them from the front of the buffer.
    std::memmove(sock->send_buffer, sock->send_buffer + kDatagramMaxData,
                 static_cast<std::size_t>(sock->send_length));
    // Marks the fragment as due without sending it here; Datagram_GetMessage sends it after its
    // read loop, or Datagram_CanSendMessage does if it is asked first.
    sock->send_next = 1;
}

// ---- Control requests on the server ----

int FreeClientSlots() {
    // Without a server hook the host counts as having one free slot, in line with the defaults
    // described for net_hooks.
    if (!net_hooks.client_connection) return 1;
    int free = 0;
    for (int slot = 0; slot < NET_MaxClients(); ++slot) {
        bool active = false;
        net_hooks.client_connection(slot, &active);
        if (!active) ++free;
    }
    return free;
}

void Reject(landriver& lan, int socket, const net_address& to, const char* reason) {
    ControlWriter reply(ControlCode::Reject);
    reply.String(reason);
    reply.Send(lan, socket, to);
}

// The reply leaves from the socket the request came in on, but names the port of the connection's
// own socket. ConnectThrough then redirects its traffic to that port.
void SendAccept(landriver& lan, int socket, const net_address& to, int connection_socket) {
    net_address own;
    lan.LocalAddressOf(connection_socket, own);
    ControlWriter reply(ControlCode::Accept);
    reply.Long(lan.PortOf(own));
    reply.Send(lan, socket, to);
}

void AnswerServerInfo(landriver& lan, int socket, const net_address& from, Reader& body) {
    // A question for another game gets no answer at all, not a rejection.
    if (GetString(body) != kDatagramGameName) return;
    // The address of the socket the question came in on: the one a client can connect to.
    net_address own;
    lan.LocalAddressOf(socket, own);
    ControlWriter reply(ControlCode::ServerInfoReply);
    reply.String(lan.FormatAddress(own));
    reply.String(hostname.string);
    reply.String(net_hooks.level_name ? net_hooks.level_name() : "");
    // Each count travels as one byte, so values above 255 would be cut to their low eight bits.
    reply.Byte(net.activeconnections);
    reply.Byte(NET_MaxClients());
    reply.Byte(kDatagramProtocolVersion);
    reply.Send(lan, socket, from);
}

// The number asked for counts active clients, not slots. With slots 0 and 2 active, number 1 gives
// slot 2, and number 2 gets no reply, which the asker sees as silence.
void AnswerPlayerInfo(landriver& lan, int socket, const net_address& from, Reader& body) {
    const int number = body.u8();
    if (!net_hooks.client_connection) return;
    int seen = 0;
    for (int slot = 0; slot < NET_MaxClients(); ++slot) {
        bool active = false;
        ksocket* connection = net_hooks.client_connection(slot, &active);
        if (!active) continue;
        if (seen++ != number) continue;
        datagram_player player = {};
        if (!connection || !datagram_hooks.player_info || !datagram_hooks.player_info(slot, player)) return;
        // The hook fills the name, so the terminator is forced here before String measures the
        // text.
        player.name[sizeof player.name - 1] = 0;
        ControlWriter reply(ControlCode::PlayerInfoReply);
        reply.Byte(number);
        reply.String(player.name);
        reply.Long(player.colors);
        reply.Long(player.frags);
        // Whole seconds since the connection was made; TestPoll divides by 60 to print minutes.
        reply.Long(static_cast<int>(net.time - connection->connect_time));
        reply.String(connection->address_text);
        reply.Send(lan, socket, from);
        return;
    }
}

// Walks the server variables one per request, using the last name received as the cursor. An empty
// name starts at the head of the list, and an unknown name is not answered. Nothing is remembered
// between requests, so a repeated question gets the same next variable.
void AnswerRuleInfo(landriver& lan, int socket, const net_address& from, Reader& body) {
    const std::string previous = GetString(body);
    cvar_rec* variable = cvar_vars;
    if (!previous.empty()) {
        cvar_rec* named = Cvar_Lookup(previous.c_str());
        if (!named) return;
        variable = named->next;
    }
    while (variable && !variable->server) variable = variable->next;
    // Past the last server variable the reply holds just its code. Test2Poll recognises the end of
    // the list by that empty body.
    ControlWriter reply(ControlCode::RuleInfoReply);
    if (variable) {
        reply.String(variable->name);
        reply.String(variable->string);
    }
    reply.Send(lan, socket, from);
}

ksocket* AnswerConnect(landriver& lan, int socket, const net_address& from, Reader& body) {
    if (GetString(body) != kDatagramGameName) return nullptr;
    if (body.u8() != kDatagramProtocolVersion) {
        // Unlike a wrong game name, a wrong version is answered, so the player is told why and the
        // client stops repeating its request.
        Reject(lan, socket, from, "Incompatible version.\n");
        return nullptr;
    }

    // A client whose accept was lost asks again: it gets the same connection.
    for (ksocket* sock = net.active_sockets; sock; sock = sock->next) {
        // Connections of other drivers are passed over because their address field does not belong
        // to this LAN driver.
        if (sock->driver != dgram.driver_index) continue;
        if (lan.CompareAddresses(from, sock->address) != 0) continue;
        if (net.time - sock->connect_time < kRepeatAcceptSeconds) {
            // Returns null after the repeated accept: the server already holds this connection and
            // must not receive it as a new client.
            SendAccept(lan, socket, from, sock->socket);
            return nullptr;
        }
    }

    // Slots are tested first, so a full server does not take a record. NET_AllocKSocket can still
    // give null when the records run out, and both cases share one rejection.
    ksocket* sock = FreeClientSlots() > 0 ? NET_AllocKSocket() : nullptr;
    if (!sock) {
        Reject(lan, socket, from, "Server is full.\n");
        return nullptr;
    }
    // Port 0 lets the system choose. Each client gets its own socket, which keeps its traffic
    // apart from the requests on the accept port.
    const int connection_socket = lan.OpenPort(0);
    if (connection_socket == kNoSocket) {
        // The failure paths undo exactly what was taken so far: the record here, the port and the
        // record below. No reply is sent, so the client goes on asking until its attempts run out.
        NET_FreeKSocket(sock);
        return nullptr;
    }
    if (lan.AttachPeer(connection_socket, from) == -1) {
        lan.ClosePort(connection_socket);
        NET_FreeKSocket(sock);
        return nullptr;
    }
    sock->socket = connection_socket;
    sock->lan_driver = net.landriverlevel;
    // Must be stored before the connection is returned: Datagram_GetMessage discards packets whose
    // sender differs from it, and the repeat test above compares with it.
    sock->address = from;
    Com_StrCopyTo(sock->address_text, lan.FormatAddress(from));
    SendAccept(lan, socket, from, connection_socket);
    return sock;
}

// One control packet waiting on the accept socket: a new connection, or null. `handled` is
// false when nothing waited.
ksocket* ServeControlPacket(landriver& lan, bool& handled) {
    handled = false;
    const int socket = lan.PeekAccept();
    if (socket == kNoSocket) return nullptr;
    net_address from = {};
    const int got = ReadIncoming(lan, socket, from);
    // A read error leaves handled false, which ends this LAN driver's turn; junk that was read
    // sets it true, so the caller goes on to the next packet.
    if (got < 0) return nullptr;
    handled = true;
    Reader body(nullptr, 0, "control packet");
    if (!ControlBody(net_message.data, got, body)) return nullptr;
    try {
        switch (body.u8()) {
            case ControlCode::ServerInfoRequest:
                AnswerServerInfo(lan, socket, from, body);
                break;
            case ControlCode::PlayerInfoRequest:
                AnswerPlayerInfo(lan, socket, from, body);
                break;
            case ControlCode::RuleInfoRequest:
                AnswerRuleInfo(lan, socket, from, body);
                break;
            case ControlCode::ConnectRequest:
                return AnswerConnect(lan, socket, from, body);
            default:
                break;
        }
    } catch (const HostError&) {
        // A request cut short: nothing to answer.
    }
    return nullptr;
}

// ---- The server search ----

bool SameListedAddress(landriver& lan, const net_address& address) {
    for (int i = 0; i < net.listing_count; ++i) {
        const server_listing& listing = net.listings[i];
        if (listing.driver != dgram.driver_index || listing.lan_driver != net.landriverlevel) continue;
        if (lan.CompareAddresses(listing.address, address) == 0) return true;
    }
    return false;
}

// Makes the new listing's name differ (any case) from every other one.
void SeparateName(int index) {
    // Names are told apart because a listing can be chosen by name. "Bob" beside another "Bob"
    // becomes "Bob0", then "Bob1" up to "Bob9", then "Bob90".
    char* name = net.listings[index].name;
    for (int i = 0, rounds = 0; i < net.listing_count && rounds < kNameClashLimit; ++i) {
        if (i == index || Com_StrCompareNoCase(name, net.listings[i].name) != 0) continue;
        const int length = Com_StrLen(name);
        if (length < kListingNameLength &&
            (length == 0 || static_cast<unsigned char>(name[length - 1]) >= '9')) {
            name[length] = '0';
            name[length + 1] = 0;
        } else {
            name[length - 1] = static_cast<char>(name[length - 1] + 1);
        }
        // Starts over, since the changed name may now equal one that was already passed. The round
        // limit bounds these restarts.
        i = -1;
        ++rounds;
    }
}

void ListServer(landriver& lan) {
    Reader body(nullptr, 0, "control packet");
    if (!ControlBody(net_message.data, net_message.cursize, body)) return;
    try {
        if (body.u8() != ControlCode::ServerInfoReply) return;
        // Every field is read into a local before the table is touched, so a reply that ends early
        // leaves no half-filled listing.
        const std::string address_text = GetString(body);
        const std::string name = GetString(body);
        const std::string map = GetString(body);
        const int users = body.u8();
        const int max_users = body.u8();
        const int protocol = body.u8();

        net_address address = {};
        if (lan.ParseAddress(address_text.c_str(), address) == -1) return;
        if (SameListedAddress(lan, address)) return;

        // There is room for this entry because SearchThrough skips the call once the table is
        // full.
        server_listing& listing = net.listings[net.listing_count];
        listing = {};
        // A leading "*" marks a server that speaks another protocol version; it is still listed.
        if (protocol != kDatagramProtocolVersion)
            Com_StrCopyTo(listing.name, ("*" + name).c_str());
        else
            Com_StrCopyTo(listing.name, name.c_str());
        Com_StrCopyTo(listing.map, map.c_str());
        listing.users = users;
        listing.max_users = max_users;
        listing.address = address;
        listing.driver = dgram.driver_index;
        listing.lan_driver = net.landriverlevel;
        Com_StrCopyBounded(listing.connect_name, address_text.c_str(), kConnectNameLength + 1);
        // Counted before SeparateName runs, which takes the index of the new entry and compares it
        // with the rest.
        ++net.listing_count;
        SeparateName(net.listing_count - 1);
    } catch (const HostError&) {
        // A reply cut short is not listed.
    }
}

// Asks once, then just collects: later calls with send_first false pick up replies that arrived in
// the meantime.
void SearchThrough(landriver& lan, bool send_first) {
    const int control = lan.control_socket;
    net_address own = {};
    lan.LocalAddressOf(control, own);
    if (send_first) {
        ControlWriter request(ControlCode::ServerInfoRequest);
        request.String(kDatagramGameName);
        request.Byte(kDatagramProtocolVersion);
        request.Broadcast(lan, control);
    }
    net_address from = {};
    int got;
    while ((got = ReadIncoming(lan, control, from)) > 0) {
        if (got < kControlHeaderSize) continue;
        // CompareAddresses gives 1 for the same host with a different port, so packets from any
        // port of this address are dropped, not just our own socket's.
        if (lan.CompareAddresses(from, own) >= 0) continue;  // our own question
        // The loop goes on reading when the table is full, so that old replies do not stay on the
        // socket until the next search.
        if (net.listing_count >= kMaxServerListings) continue;
        ListServer(lan);
    }
}

// ---- Connecting ----

void UpdateScreen() {
    if (datagram_hooks.update_screen) datagram_hooks.update_screen();
}

// Connects while the caller waits. The request goes to the server's listening port, and an accept
// names the port for the rest of the conversation. On success the record owns the socket; every
// failure after the record is taken ends in the shared clean-up at the bottom.
ksocket* ConnectThrough(landriver& lan, const char* host) {
    net_address server = {};
    if (lan.ResolveName(host, server) == -1) return nullptr;
    const int socket = lan.OpenPort(0);
    if (socket == kNoSocket) return nullptr;
    ksocket* sock = NET_AllocKSocket();
    if (!sock) {
        lan.ClosePort(socket);
        return nullptr;
    }
    sock->socket = socket;
    sock->lan_driver = net.landriverlevel;

    const char* reason = nullptr;
    if (lan.AttachPeer(socket, server) != -1) {
        Con_Write("trying...\n");
        UpdateScreen();

        int got = 0;
        Reader body(nullptr, 0, "control packet");
        // A read error makes got negative and ends both loops at once; more attempts follow just
        // when nothing usable arrived.
        for (int attempt = 0; attempt < kConnectAttempts && got == 0; ++attempt) {
            ControlWriter request(ControlCode::ConnectRequest);
            request.String(kDatagramGameName);
            request.Byte(kDatagramProtocolVersion);
            request.Send(lan, socket, server);

            const double start = NET_RefreshTime();
            do {
                net_address from = {};
                got = ReadIncoming(lan, socket, from);
                if (got > 0 &&
                    (lan.CompareAddresses(from, server) != 0 || !ControlBody(net_message.data, got, body)))
                    got = 0;
                if (got == 0) Sys_Sleep(kConnectWaitStep);
            } while (got == 0 && NET_RefreshTime() - start < kConnectWaitSeconds);
            if (got == 0) {
                Con_Write("still trying...\n");
                UpdateScreen();
            }
        }

        if (got == 0) {
            reason = "No Response";
        } else if (got < 0) {
            reason = "Network Error";
        } else {
            try {
                const int code = body.u8();
                if (code == ControlCode::Reject) {
                    const std::string text = GetString(body);
                    // The server's text is shown here and reason stays null, so the clean-up does
                    // not print a second message or overwrite dgram_return_reason.
                    Con_WriteText(text.c_str());
                    Com_StrCopyTo(dgram_return_reason, text.c_str());
                } else if (code == ControlCode::Accept) {
                    const int port = body.i32();
                    sock->address = server;
                    // Same host, new port: later packets are compared with this full address, so
                    // leaving the listening port in it would make Datagram_GetMessage drop the
                    // server's traffic.
                    lan.SetPort(sock->address, port);
                    lan.NameOfAddress(sock->address, sock->address_text, kNetAddressTextSize);
                    Con_Write("Connection accepted\n");
                    // Starts the silence timeout from the moment of the accept, as no game message
                    // has arrived yet.
                    sock->last_message_time = NET_RefreshTime();
                    // Attaches the socket a second time, now to the connection's port instead of
                    // the listening port.
                    if (lan.AttachPeer(socket, sock->address) != -1) return sock;
                    reason = "Connect to Game failed";
                } else {
                    reason = "Bad Response";
                }
            } catch (const HostError&) {
                reason = "Bad Response";
            }
        }
    }

    if (reason) {
        Con_Write("%s\n", reason);
        Com_StrCopyTo(dgram_return_reason, reason);
    }
    NET_FreeKSocket(sock);
    lan.ClosePort(socket);
    if (datagram_hooks.connect_failed) datagram_hooks.connect_failed();
    return nullptr;
}

// ---- Commands ----

void PrintConnection(const ksocket* sock) {
    Con_Write("canSend = %4u   \n", static_cast<unsigned>(sock->can_send));
    Con_Write("sendSeq = %4u   ", sock->send_sequence);
    Con_Write("recvSeq = %4u   \n", sock->receive_sequence);
    Con_Write("\n");
}

// Prints the counters without an argument, every record for "*", or the first record whose address
// text matches, ignoring case. Active records are tried before free ones.
void NetStatsCmd() {
    if (Cmd_ArgCount() == 1) {
        Con_Write("unreliable messages sent   = %i\n", net.unreliable_sent);
        Con_Write("unreliable messages recv   = %i\n", net.unreliable_received);
        Con_Write("reliable messages sent     = %i\n", net.messages_sent);
        Con_Write("reliable messages received = %i\n", net.messages_received);
        Con_Write("packetsSent                = %i\n", dgram_stats.packets_sent);
        Con_Write("packetsReSent              = %i\n", dgram_stats.packets_resent);
        Con_Write("packetsReceived            = %i\n", dgram_stats.packets_received);
        Con_Write("receivedDuplicateCount     = %i\n", dgram_stats.duplicates_received);
        Con_Write("shortPacketCount           = %i\n", dgram_stats.short_packets);
        Con_Write("droppedDatagrams           = %i\n", dgram_stats.dropped_datagrams);
        return;
    }
    const char* wanted = Cmd_ArgAt(1);
    if (Com_StrCompare(wanted, "*") == 0) {
        for (const ksocket* sock = net.active_sockets; sock; sock = sock->next) PrintConnection(sock);
        for (const ksocket* sock = net.free_sockets; sock; sock = sock->next) PrintConnection(sock);
        return;
    }
    for (ksocket* list : {net.active_sockets, net.free_sockets}) {
        for (const ksocket* sock = list; sock; sock = sock->next) {
            if (Com_StrCompareNoCase(sock->address_text, wanted) == 0) {
                PrintConnection(sock);
                return;
            }
        }
    }
}

// Finds a query's host among the listings (its address and player count) or through the LAN
// drivers, and opens the query's socket. False when the host is not found.
bool StartQuery(Query& query, const char* host, int* max_players) {
    bool found = false;
    for (int i = 0; i < net.listing_count && !found; ++i) {
        const server_listing& listing = net.listings[i];
        // Names match without regard to case; SeparateName keeps listed names distinct in the same
        // sense.
        if (listing.driver != dgram.driver_index || Com_StrCompareNoCase(host, listing.name) != 0) continue;
        query.address = listing.address;
        query.lan = listing.lan_driver;
        if (max_players) *max_players = listing.max_users;
        found = true;
    }
    // Skipped when a listing matched. max_players keeps the caller's value on this path, because a
    // resolved name says nothing about the number of players.
    for (int i = 0; i < net_numlandrivers && !found; ++i) {
        if (!net_landrivers[i].initialized) continue;
        if (net_landrivers[i].ResolveName(host, query.address) == -1) continue;
        query.lan = i;
        found = true;
    }
    if (!found || !Lan(query.lan).initialized) return false;
    query.socket = Lan(query.lan).OpenPort(0);
    if (query.socket == kNoSocket) return false;
    // Set last, once the socket is open, so a failed start leaves the command free to be tried
    // again.
    query.in_progress = true;
    query.polls = 0;
    return true;
}

// Closing is skipped when no socket is held, so a repeated call does nothing. A poll still waiting
// afterwards returns at its in_progress test.
void EndQuery(Query& query) {
    if (query.socket != kNoSocket) Lan(query.lan).ClosePort(query.socket);
    query.socket = kNoSocket;
    query.in_progress = false;
}

void TestCmd() {
    Query& query = dgram.player_query;
    if (query.in_progress) return;
    int max_players = kUnlistedPlayers;
    if (!StartQuery(query, Cmd_ArgAt(1), &max_players)) return;
    // All questions go out at once, and numbers without a player are met with silence. A listing
    // with max_users 0 sends none.
    for (int number = 0; number < max_players; ++number) {
        ControlWriter request(ControlCode::PlayerInfoRequest);
        request.Byte(number);
        request.Send(Lan(query.lan), query.socket, query.address);
    }
    NET_SchedulePoll(player_query_poll, kPlayerQueryStep);
}

void TestPoll(void*) {
    Query& query = dgram.player_query;
    if (!query.in_progress) return;
    landriver& lan = Lan(query.lan);
    net_address from = {};
    int got;
    while ((got = ReadIncoming(lan, query.socket, from)) > 0) {
        Reader body(nullptr, 0, "control packet");
        if (!ControlBody(net_message.data, got, body)) continue;
        try {
            if (body.u8() != ControlCode::PlayerInfoReply) {
                Con_Write("Unexpected repsonse to Player Info request\n");
                EndQuery(query);
                return;
            }
            body.u8();  // the player number
            const std::string name = GetString(body);
            const int colors = body.i32();
            const int frags = body.i32();
            const int seconds = body.i32();
            const std::string address = GetString(body);
            // All fields were read before this, so a short reply prints nothing. The two colours
            // share one number: 77 (0x4D) prints as 4 and 13.
            Con_Write("%s\n  frags:%3i  colors:%u %u  time:%u\n  %s\n", name.c_str(), frags,
                      static_cast<unsigned>(colors) >> 4, static_cast<unsigned>(colors) & 15,
                      static_cast<unsigned>(seconds / 60), address.c_str());
        } catch (const HostError&) {
            // A reply cut short tells nothing.
        }
    }
    if (++query.polls < kPlayerQueryPolls) {
        NET_SchedulePoll(player_query_poll, kPlayerQueryStep);
        return;
    }
    EndQuery(query);
}

// Clears the poll count with each question, so the silence limit applies to one answer and not to
// the whole list.
void AskRule(Query& query, const char* previous) {
    ControlWriter request(ControlCode::RuleInfoRequest);
    request.String(previous);
    request.Send(Lan(query.lan), query.socket, query.address);
    query.polls = 0;
}

// Asks for one variable at a time: each reply received by Test2Poll triggers the next question,
// starting here with the empty name.
void Test2Cmd() {
    Query& query = dgram.rule_query;
    if (query.in_progress) return;
    if (!StartQuery(query, Cmd_ArgAt(1), nullptr)) return;
    AskRule(query, "");
    NET_SchedulePoll(rule_query_poll, kRuleQueryStep);
}

void Test2Poll(void*) {
    Query& query = dgram.rule_query;
    if (!query.in_progress) return;
    net_address from = {};
    const int got = ReadIncoming(Lan(query.lan), query.socket, from);
    Reader body(nullptr, 0, "control packet");
    if (got <= 0 || !ControlBody(net_message.data, got, body)) {
        // A server that never answers would otherwise keep the query open for good.
        if (got >= 0 && ++query.polls < kRuleQuerySilentPolls) {
            NET_SchedulePoll(rule_query_poll, kRuleQueryStep);
            return;
        }
        EndQuery(query);
        return;
    }
    try {
        if (body.u8() != ControlCode::RuleInfoReply) {
            Con_Write("Unexpected repsonse to Rule Info request\n");
            EndQuery(query);
            return;
        }
        // A body with nothing after its code is AnswerRuleInfo's end of the list.
        if (body.at_end()) {
            EndQuery(query);
            return;
        }
        const std::string name = GetString(body);
        const std::string value = GetString(body);
        Con_Write("%-16.16s  %-16.16s\n", name.c_str(), value.c_str());
        AskRule(query, name.c_str());
        NET_SchedulePoll(rule_query_poll, kRuleQueryStep);
    } catch (const HostError&) {
        EndQuery(query);
    }
}

}  // namespace

int Datagram_Init() {
    dgram = DatagramState{};
    // Taken from the network's own loop, so that listings and the tests on active connections use
    // this driver's real place in the table.
    dgram.driver_index = net.driverlevel;
    dgram_stats = {};
    Cmd_AddCommand("net_stats", NetStatsCmd);
    // Comes after net_stats is registered, so that command exists even when the driver is switched
    // off; "test" and "test2" do not.
    if (Com_FindArg("-nolan")) return -1;
    for (int i = 0; i < net_numlandrivers; ++i) {
        landriver& lan = net_landrivers[i];
        net.landriverlevel = i;
        const int control = lan.Init();
        if (control == kNoSocket) continue;
        // This flag is what the later loops test before they call into a LAN driver, so it is set
        // just for those whose Init gave a control socket.
        lan.initialized = 1;
        lan.control_socket = control;
    }
    Cmd_AddCommand("test", TestCmd);
    Cmd_AddCommand("test2", Test2Cmd);
    // The value means "in use", not a usable socket, and is returned even if no LAN driver
    // started. The real control sockets are kept in the LAN driver table.
    return 0;
}

void Datagram_Listen(bool on) {
    for (int i = 0; i < net_numlandrivers; ++i) {
        if (net_landrivers[i].initialized) net_landrivers[i].Listen(on);
    }
}

void Datagram_SearchForHosts(bool send_first) {
    // The shared field is the loop variable on purpose: ListServer and SameListedAddress read it
    // to tag and match listings. A local counter would leave them with a stale index.
    for (net.landriverlevel = 0; net.landriverlevel < net_numlandrivers; ++net.landriverlevel) {
        if (net.listing_count >= kMaxServerListings) break;
        landriver& lan = net_landrivers[net.landriverlevel];
        if (lan.initialized) SearchThrough(lan, send_first);
    }
}

// Tries the LAN drivers in table order and returns the first connection; one that cannot resolve
// the name gives up before any waiting.
ksocket* Datagram_Connect(const char* host) {
    for (net.landriverlevel = 0; net.landriverlevel < net_numlandrivers; ++net.landriverlevel) {
        landriver& lan = net_landrivers[net.landriverlevel];
        if (!lan.initialized) continue;
        if (ksocket* sock = ConnectThrough(lan, host)) return sock;
    }
    return nullptr;
}

ksocket* Datagram_CheckNewConnections() {
    for (net.landriverlevel = 0; net.landriverlevel < net_numlandrivers; ++net.landriverlevel) {
        landriver& lan = net_landrivers[net.landriverlevel];
        if (!lan.initialized) continue;
        // A burst of junk must not hold up the requests behind it, nor one call run for ever.
        for (int i = 0; i < kControlPacketsPerPoll; ++i) {
            bool handled = false;
            // Returns at the first new client and leaves later packets on the socket for the next
            // call.
            if (ksocket* sock = ServeControlPacket(lan, handled)) return sock;
            if (!handled) break;
        }
    }
    return nullptr;
}

namespace {

// What one datagram does to the read: `done` ends it with `result`.
struct packet_outcome {
    bool done = false;
    int result = kNetNothing;
};
// Acknowledgements, repeats, rejected packets and fragments before the last all give this value:
// they produce no message, so the caller reads the next packet.
constexpr packet_outcome kReadOn{};

// Delivers newer messages and drops older ones; nothing is requested again. If 5 is expected and 8
// arrives, three are counted as dropped, 8 is delivered and 9 is expected next. A late 6 is then
// stale.
packet_outcome TakeUnreliable(ksocket* sock, std::uint32_t sequence, const std::uint8_t* payload,
                              int length) {
    if (sequence < sock->unreliable_receive_sequence) {
        Con_DevWrite("Got a stale datagram\n");
        // Ends this read with nothing to deliver, although further packets may be waiting for the
        // next call.
        return {true, kNetNothing};
    }
    if (sequence != sock->unreliable_receive_sequence) {
        const std::uint32_t count = sequence - sock->unreliable_receive_sequence;
        // A peer's sequence can jump by any amount: the count wraps rather than overflows.
        dgram_stats.dropped_datagrams =
            static_cast<int>(static_cast<std::uint32_t>(dgram_stats.dropped_datagrams) + count);
        Con_DevWrite("Dropped %u datagram(s)\n", count);
    }
    sock->unreliable_receive_sequence = sequence + 1;
    SZ_Empty(net_message);
    SZ_Append(net_message, payload, length);
    return {true, kNetUnreliable};
}

// A fragment of a reliable message: acknowledged, and kept unless it is a repeat; the last one
// hands the whole message over.
packet_outcome TakeReliable(ksocket* sock, std::uint32_t flags, std::uint32_t sequence,
                            const std::uint8_t* payload, int length, const net_address& from) {
    // Acknowledged before the repeat test: a repeat usually means the earlier ACK was lost, and
    // without a new one the sender would resend the same fragment and never move on.
    SendAck(sock, sequence, from);
    if (sequence != sock->receive_sequence) {
        ++dgram_stats.duplicates_received;
        return kReadOn;
    }
    ++sock->receive_sequence;
    // Tested before any copy, for the last fragment too. With 63,000 bytes held, 1,024 more make
    // 64,024 and the connection is given up, while a total of exactly 64,000 passes.
    if (sock->receive_length + length > NET_MAXMESSAGE) {
        Con_Write("%s sent a reliable message of more than %i bytes\n", sock->address_text, NET_MAXMESSAGE);
        sock->receive_length = 0;
        return {true, kNetLost};
    }
    if (flags & PacketFlag::EndOfMessage) {
        // The last fragment is joined straight from the packet, so receive_buffer holds just the
        // fragments before it.
        SZ_Empty(net_message);
        SZ_Append(net_message, sock->receive_buffer, sock->receive_length);
        SZ_Append(net_message, payload, length);
        sock->receive_length = 0;
        return {true, kNetReliable};
    }
    std::memcpy(sock->receive_buffer + sock->receive_length, payload, static_cast<std::size_t>(length));
    sock->receive_length += length;
    return kReadOn;
}

// A datagram of `got` bytes in `packet` from the connection's peer.
packet_outcome TakePacket(ksocket* sock, int got, const net_address& from) {
    if (got < kDatagramHeaderSize) {
        ++dgram_stats.short_packets;
        return kReadOn;
    }
    Reader header(packet, static_cast<std::size_t>(got), "datagram");
    const std::uint32_t word = header.u32be();
    const std::uint32_t flags = word & PacketFlag::FlagMask;
    const int length = static_cast<int>(word & PacketFlag::LengthMask);
    // Control packets have no place on an established connection; a repeated accept that arrives
    // late is dropped here.
    if (flags & PacketFlag::Control) return kReadOn;
    if (length > got) return kReadOn;  // claims more than arrived
    // Keeps the payload length below from going negative. Bytes beyond the stated length are
    // ignored, since the payload size comes from the header and not from got.
    if (length < kDatagramHeaderSize) {
        ++dgram_stats.short_packets;
        return kReadOn;
    }
    const std::uint32_t sequence = header.u32be();
    const std::uint8_t* payload = header.here();
    const int payload_length = length - kDatagramHeaderSize;
    // Counts acknowledgements and repeated fragments too, so it can run well ahead of the number
    // of messages received.
    ++dgram_stats.packets_received;

    if (flags & PacketFlag::Unreliable) return TakeUnreliable(sock, sequence, payload, payload_length);
    if (flags & PacketFlag::Ack) {
        TakeAck(sock, sequence);
        return kReadOn;
    }
    if (flags & PacketFlag::Data) return TakeReliable(sock, flags, sequence, payload, payload_length, from);
    return kReadOn;
}

}  // namespace

// Returns at most one message per call, because net_message holds one; packets behind it wait on
// the socket. Acknowledgements and resends also happen here, so a connection that is not read
// stops moving its outgoing reliable message as well.
int Datagram_GetMessage(ksocket* sock) {
    landriver& lan = Lan(sock->lan_driver);
    // can_send is 0 while a fragment awaits its ACK, so this repeats that fragment after
    // kDatagramResendSeconds. It runs before the reads, so an ACK already waiting on the socket
    // does not prevent the repeat.
    if (!sock->can_send && net.time - sock->last_send_time > kDatagramResendSeconds) ResendFragment(sock);

    int result = kNetNothing;
    while (true) {
        net_address from = {};
        const int got = lan.ReceiveFrom(sock->socket, packet, kDatagramMaxPacket, from);
        if (got == 0) break;
        if (got < 0) {
            // Twenty failures are tolerated and the next one loses the connection. The count is
            // shared by all connections; an arriving datagram clears it, an empty read does not.
            if (dgram.read_errors++ < kMaxReadErrors) {
                Con_Write("Read Error - Wait mode (%d/20)!\n", dgram.read_errors);
                break;
            }
            Con_Write("Read error\n");
            dgram.read_errors = 0;
            return kNetLost;
        }
        dgram.read_errors = 0;

        // The socket may still deliver packets from other senders; they are skipped before any
        // sequence number or buffer of this connection changes.
        if (lan.CompareAddresses(from, sock->address) != 0) continue;
        const packet_outcome outcome = TakePacket(sock, got, from);
        // A lost connection has no next fragment to send.
        if (outcome.result == kNetLost) return kNetLost;
        if (outcome.done) {
            result = outcome.result;
            break;
        }
    }

    // Sends the fragment released by TakeAck. Waiting until the loop is over also keeps SendPacket
    // from overwriting packet while it is being read.
    if (sock->send_next) SendNextFragment(sock);
    return result;
}

// Starts a reliable message and sends its first fragment. The caller must have seen
// Datagram_CanSendMessage return true: the copy replaces send_buffer, and an unacknowledged
// message there would be lost.
int Datagram_SendMessage(ksocket* sock, const sizebuf& data) {
    if (data.cursize < 0 || data.cursize > NET_MAXMESSAGE) return -1;
    // The whole message is copied, so the caller may reuse its buffer while the remaining
    // fragments and any resends go out over later calls.
    if (data.cursize > 0) std::memcpy(sock->send_buffer, data.data, static_cast<std::size_t>(data.cursize));
    sock->send_length = data.cursize;
    std::uint32_t flags;
    const int length = FragmentOf(sock, flags);
    sock->can_send = 0;
    if (SendPacket(sock, flags, sock->send_sequence++, sock->send_buffer, length) == -1) return -1;
    sock->last_send_time = net.time;
    ++dgram_stats.packets_sent;
    return 1;
}

int Datagram_SendUnreliableMessage(ksocket* sock, const sizebuf& data) {
    // An unreliable message is not split, so it has to fit in one packet. Too long a message
    // returns 0, not sent, instead of the -1 that reports a failed connection.
    if (data.cursize < 0 || data.cursize > kDatagramMaxData) {
        Con_DevWrite("Datagram_SendUnreliableMessage: %i bytes is too long\n", data.cursize);
        return 0;
    }
    // The number is used up even if the send fails, and the receiver then counts that message as
    // dropped.
    if (SendPacket(sock, PacketFlag::Unreliable, sock->unreliable_send_sequence++, data.data, data.cursize) ==
        -1)
        return -1;
    ++dgram_stats.packets_sent;
    return 1;
}

// Asking also does work: a fragment that is due goes out first, so a caller that polls this while
// waiting keeps the message moving. The answer turns true once the last fragment is acknowledged.
bool Datagram_CanSendMessage(ksocket* sock) {
    if (sock->send_next) SendNextFragment(sock);
    return sock->can_send != 0;
}

// Unreliable messages wait for no acknowledgement, so none can be outstanding.
bool Datagram_CanSendUnreliableMessage(ksocket*) {
    return true;
}

// Gives back the port alone; the record returns to the free list through NET_CloseConnection.
void Datagram_Close(ksocket* sock) {
    Lan(sock->lan_driver).ClosePort(sock->socket);
}

void Datagram_Shutdown() {
    for (int i = 0; i < net_numlandrivers; ++i) {
        if (!net_landrivers[i].initialized) continue;
        net_landrivers[i].Terminate();
        // Clearing the flag makes the search, connect and accept loops pass over this LAN driver,
        // and a second shutdown does not terminate it again.
        net_landrivers[i].initialized = 0;
    }
}
