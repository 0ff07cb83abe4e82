// Seeds of the network targets: traffic recorded from the sample's server to a client on the
// loopback driver (its sign-on and a walk with the weapons fired), that traffic as demo records
// beside the first records of the sample's demo, the client's own moves and string commands,
// messages of the codes a walk does not produce, and datagram-protocol packets of each kind.
#include "fuzz_support.h"
#include "net_session.h"
#include "seeds.h"

#include "client/client.h"
#include "net/net_datagram.h"
#include "net/protocol.h"

#include <string>

namespace {

// Builds the byte files that four fuzz targets start from. The objects at the end register one
// function per target, and each such function adds named seeds to the SeedOut it is given. Three
// of them share the recording behind Traffic(), which starts the core and a server on first use;
// the datagram seeds need no server. Bytes are assembled in layers: a message or packet body is
// written first, then wrapped with its length by PutRecord, Demo, ControlPacket, DataPacket or
// Step, so a wrapper must match what its target reads.
constexpr int kWalkFrames = 40;
// A 4-byte length and three 4-byte view angles, as Demo writes them; FirstRecords steps by this
// size, so the two must change together.
constexpr int kDemoRecordHeader = 16;
constexpr int kDemoSeedRecords = 24;
// Top bit of the 16-bit record length, which leaves 15 bits for the size: a message must stay
// below 32768 bytes or its length would run into the flag.
constexpr int kUnreliableBit = 0x8000;

// The sample's server, once for all the seeds.
const SessionRecording& Traffic() {
    // The lambda runs once, on the first call, and later callers get the same recording. The order
    // matters: the core has to be up with the sample before the server starts, and the server has
    // to run before a session can be recorded.
    static const SessionRecording traffic = [] {
        FuzzCoreOptions options;
        options.with_sample = true;
        Fuzz_StartCore(options);
        Session_StartServer();
        return Session_Record(kWalkFrames);
    }();
    return traffic;
}

// Records of the message targets: a 16-bit length (with the unreliable bit when asked), then
// the message.
void PutRecord(ByteWriter& out, const Bytes& message, bool unreliable = false) {
    // A 5-byte message is written with length 0x0005, or 0x8005 when unreliable.
    out.u16(static_cast<std::uint16_t>(message.size() | (unreliable ? kUnreliableBit : 0)));
    out.append(message);
}

// All messages share one reliability here; a seed that mixes both kinds calls PutRecord itself.
Bytes Records(const std::vector<SessionMessage>& messages, bool unreliable = false) {
    ByteWriter out;
    for (const SessionMessage& message : messages) PutRecord(out, message, unreliable);
    return out.bytes();
}

// ---- Server messages ----

void Coords(ByteWriter& m, int count, int step = 8) {
    // With the default step, three coordinates come out as 64, 128 and 192. Distinct values make a
    // field read at the wrong offset show.
    for (int i = 0; i < count; ++i) m.i16(static_cast<std::int16_t>((i + 1) * step * 8));
}

void String(ByteWriter& m, const std::string& text) {
    m.append(text.data(), text.size());
    m.u8(0);
}

// One message of each code that a walk on the sample's map does not send, laid out as the
// client reads it.
Bytes OtherCodes() {
    // All the codes go into one message with no length between them, so the client finds the next
    // code only by reading each field at its exact width. One field too many or too few here would
    // turn everything after it into other codes.
    ByteWriter m;
    m.u8(Svc::LightStyle);
    m.u8(5);
    String(m, "mmnmmommommnonmmonqnmmo");
    m.u8(Svc::UpdateName);
    m.u8(0);
    String(m, "visitor");
    m.u8(Svc::UpdateFrags);
    m.u8(0);
    m.i16(-2);
    m.u8(Svc::UpdateColors);
    m.u8(0);
    // Two colours packed in one byte, 4 in the high half and 13 in the low half.
    m.u8(0x4D);
    m.u8(Svc::Particle);
    Coords(m, 3);
    for (int i = 0; i < 3; ++i) m.u8(static_cast<std::uint8_t>(16 * i));
    m.u8(40);
    m.u8(73);
    m.u8(Svc::Damage);
    m.u8(10);
    m.u8(20);
    Coords(m, 3);
    m.u8(Svc::SpawnStatic);
    for (int value : {2, 0, 0, 0}) m.u8(static_cast<std::uint8_t>(value));
    // Position and angle alternate for each axis, which is why Coords, which writes positions
    // only, does not fit. The angle bytes are 0, 32 and 64.
    for (int i = 0; i < 3; ++i) {
        m.i16(static_cast<std::int16_t>(64 * 8));
        m.u8(static_cast<std::uint8_t>(32 * i));
    }
    m.u8(Svc::SpawnStaticAlpha);
    for (int value : {3, 1, 0, 0}) m.u8(static_cast<std::uint8_t>(value));
    for (int i = 0; i < 3; ++i) {
        m.i16(static_cast<std::int16_t>(-32 * 8));
        m.u8(0);
    }
    // The one byte that this layout has beyond that of SpawnStatic.
    m.u8(128);
    m.u8(Svc::SpawnStaticSound);
    Coords(m, 3);
    m.u8(1);
    m.u8(255);
    m.u8(64);
    m.u8(Svc::StopSound);
    // Entity and channel share the word: entity 1 above the low three bits and channel 2 within
    // them give 10.
    m.i16(1 << 3 | 2);
    m.u8(Svc::SetPause);
    m.u8(1);
    // Pause is switched off again at once, so the rest of the message is not read by a paused
    // client.
    m.u8(Svc::SetPause);
    m.u8(0);
    m.u8(Svc::CenterPrint);
    String(m, "a line\nand another");
    m.u8(Svc::Print);
    String(m, "printed\n");
    m.u8(Svc::KilledMonster);
    m.u8(Svc::FoundSecret);
    m.u8(Svc::CdTrack);
    m.u8(2);
    m.u8(3);
    m.u8(Svc::ShowLmp);
    String(m, "panel");
    String(m, "pics/hudpanel.tga");
    m.i16(10);
    m.i16(20);
    m.u8(Svc::UpdateLmp);
    m.u8(1);
    String(m, "logo");
    String(m, "pics/hudlogo.tga");
    // Negative, so that the sign of the 16-bit offset is exercised too.
    m.i16(-10);
    m.i16(4);
    m.u8(Svc::ShowLmpExtended);
    m.u8(2);
    String(m, "row");
    String(m, "pics/hudlogo.tga");
    for (int value : {5, 6}) m.i16(static_cast<std::int16_t>(value));
    m.u8(1);
    for (int value : {3, 8, 0}) m.i16(static_cast<std::int16_t>(value));
    // This and the next two picture codes name entries introduced above: "panel" by ShowLmp,
    // "logo" by UpdateLmp and "row" by ShowLmpExtended. They have to stay after those.
    m.u8(Svc::PlaceLmp);
    String(m, "panel");
    m.u8(3);
    m.i16(40);
    m.i16(50);
    m.u8(Svc::ChangeLmpPicture);
    String(m, "logo");
    String(m, "pics/hudpanel.tga");
    m.u8(Svc::HideLmp);
    String(m, "row");
    m.u8(Svc::ChangeFov);
    m.u8(100);
    m.u8(Svc::SoundCompact);
    m.u8(2);
    Coords(m, 3);
    m.u8(Svc::Version);
    m.i32(kProtocolStandard);
    m.u8(Svc::UpdateStat);
    m.u8(Stat::Health);
    m.i32(75);
    m.u8(Svc::SetView);
    m.i16(1);
    m.u8(Svc::SetAngle);
    for (int value : {0, 64, 0}) m.u8(static_cast<std::uint8_t>(value));
    return m.bytes();
}

// Kept apart from OtherCodes because these codes finish the level; the walk demo puts them last
// for the same reason.
Bytes LevelEnds() {
    ByteWriter m;
    m.u8(Svc::Intermission);
    m.u8(Svc::Finale);
    String(m, "the end");
    m.u8(Svc::CutScene);
    String(m, "");
    return m.bytes();
}

// Every temporary-entity type, each with more than enough data after it: zeros read as
// codes that the parser passes over.
std::vector<SessionMessage> TempEntities() {
    // Each type gets a message of its own, so what one type leaves unread cannot shift the start
    // of the next. The loop includes kLast.
    std::vector<SessionMessage> messages;
    for (int type = 0; type <= TempEntity::kLast; ++type) {
        ByteWriter m;
        m.u8(Svc::TempEntity);
        m.u8(static_cast<std::uint8_t>(type));
        // Only this type has a version byte, and it must directly follow the type, ahead of the
        // data common to all.
        if (type == TempEntity::StaticFx) m.u8(TempEntity::kStaticFxVersion);
        m.i16(1);
        Coords(m, 9, 4);
        if (type == TempEntity::ModelBeam) {
            m.u8(1);
            String(m, "progs/beam.mdl");
        }
        for (int i = 0; i < 8; ++i) m.u8(static_cast<std::uint8_t>(i + 1));
        messages.push_back(m.bytes());
    }
    return messages;
}

// The sign-on is left to the demo seeds: the target has signed on already, and a server
// information costs it a level load.
void ServerMessageSeeds(const SeedSample&, SeedOut& out) {
    const SessionRecording& traffic = Traffic();
    out.add("server_messages", "walk", Records(traffic.walk));
    // The inner braces make a list of one message, hence one record that holds all the codes.
    out.add("server_messages", "other-codes", Records({OtherCodes()}));
    out.add("server_messages", "level-ends", Records({LevelEnds()}));
    out.add("server_messages", "temp-entities", Records(TempEntities()));
}

// ---- Demos ----

// A demo: the CD track line, then each message as a record with view angles.
Bytes Demo(const std::vector<SessionMessage>& messages) {
    ByteWriter out;
    for (char c : std::string("-1\n")) out.u8(static_cast<std::uint8_t>(c));
    // Turns the view by 10 degrees per message without wrapping, so the 37th message is stored
    // with a yaw of 360.
    float yaw = 0;
    for (const SessionMessage& message : messages) {
        out.i32(static_cast<std::int32_t>(message.size()));
        for (float angle : {0.0f, yaw, 0.0f}) out.f32(angle);
        out.append(message);
        yaw += 10;
    }
    return out.bytes();
}

// The first records of a demo file: its track line and `count` records.
Bytes FirstRecords(const Bytes& demo, int count) {
    // Without a newline this ends one past the size; the loop then takes no record and the clamp
    // in the return gives back the whole input.
    std::size_t at = 0;
    while (at < demo.size() && demo[at] != '\n') ++at;
    ++at;
    for (int i = 0; i < count && at + kDemoRecordHeader <= demo.size(); ++i) {
        // The length is stored low byte first. The top byte is widened to unsigned before its
        // shift, as 128 or more would otherwise reach the sign bit of an int.
        const std::uint32_t length = demo[at] | demo[at + 1] << 8 | demo[at + 2] << 16 |
                                     static_cast<std::uint32_t>(demo[at + 3]) << 24;
        // A record cut short by the end of the file is left out whole, so the result ends on a
        // record boundary. After the track line "-1\n" and a 10-byte body, the position goes from
        // 3 to 29.
        if (at + kDemoRecordHeader + length > demo.size()) break;
        at += kDemoRecordHeader + length;
    }
    return Bytes(demo.begin(), demo.begin() + static_cast<long>(at < demo.size() ? at : demo.size()));
}

void DemoSeeds(const SeedSample& sample, SeedOut& out) {
    const SessionRecording& traffic = Traffic();
    // The sign-on comes first because it carries the server information that loads the level; the
    // walk's messages refer to that level.
    std::vector<SessionMessage> all = traffic.signon;
    all.insert(all.end(), traffic.walk.begin(), traffic.walk.end());
    all.push_back(OtherCodes());
    all.push_back({Svc::Disconnect});
    out.add("demos", "recorded.dem", Demo(all));
    // Without a server information: played on the level the client has.
    std::vector<SessionMessage> walk = traffic.walk;
    walk.push_back(OtherCodes());
    walk.push_back(LevelEnds());
    out.add("demos", "walk.dem", Demo(walk));
    // A sample without this demo yields one seed fewer, not an error.
    if (const SeedFile* demo1 = sample.find("demo1.dem"))
        out.add("demos", "demo1-start.dem", FirstRecords(demo1->bytes, kDemoSeedRecords));
}

// ---- Client messages ----

void ClientMessageSeeds(const SeedSample&, SeedOut& out) {
    const SessionRecording& traffic = Traffic();
    // Moves are marked unreliable, while the string commands below go as reliable records.
    out.add("client_messages", "walk", Records(traffic.moves, true));

    ByteWriter commands;
    for (const char* text : {"status",
                             "ping",
                             "say hello there",
                             "say_team the team",
                             "tell fuzzer hi",
                             "name \"another name\"",
                             "color 12 7",
                             "god",
                             "notarget",
                             "fly",
                             "noclip",
                             "noclip",
                             "give s 40",
                             "give 5",
                             "give h 50",
                             "pause",
                             "pause",
                             "upgrade ProtoUp1",
                             "upgrade query_impaim",
                             "kcexec nothing",
                             "prespawn",
                             "spawn",
                             "begin",
                             "kill"})
        PutRecord(commands, Session_CommandMessage(text));
    // The moves follow the commands, so they are run in whatever state the last of those, "kill",
    // has left the player.
    for (const SessionMessage& move : traffic.moves) PutRecord(commands, move, true);
    out.add("client_messages", "commands", commands.bytes());

    ByteWriter ending;
    PutRecord(ending, {Clc::Nop});
    // Needs at least one recorded move, as front() on an empty list is undefined.
    PutRecord(ending, traffic.moves.front(), true);
    // Two string commands, a no-op and a disconnect run together in a single message, to make the
    // reader go on after each command's terminator. The disconnect is last, since it ends the
    // session.
    SessionMessage several = Session_CommandMessage("say one");
    for (const std::uint8_t byte : Session_CommandMessage("say two")) several.push_back(byte);
    several.push_back(Clc::Nop);
    several.push_back(Clc::Disconnect);
    PutRecord(ending, several);
    out.add("client_messages", "disconnect", ending.bytes());
}

// ---- Datagrams ----

enum DatagramStep : std::uint8_t {
    // The value is written as the first byte of a step, so the order of these names is part of the
    // seed format: new kinds belong at the end, and the target has to agree.
    ToServerEnd,
    ToClientEnd,
    ToAcceptSocket,
    SearchReply,
    ConnectAnswer,
    ServerSends,
    ClientSends,
    ClientSendsUnreliable,
};

// High byte first, the order of the packet header words: 0x00010005 becomes 00 01 00 05.
void PutBigWord(ByteWriter& out, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) out.u8(static_cast<std::uint8_t>(word >> (24 - 8 * i)));
}

// The first word holds flags and total length together, and the length counts the header too:
// "hello" is stored as kDatagramHeaderSize + 5.
Bytes DataPacket(std::uint32_t flags, std::uint32_t sequence, const Bytes& data) {
    ByteWriter p;
    PutBigWord(p, flags | static_cast<std::uint32_t>(kDatagramHeaderSize + data.size()));
    PutBigWord(p, sequence);
    p.append(data);
    return p.bytes();
}

// Control packets have a single header word and no sequence number, hence the 4: a body of 2 bytes
// gives a length of 6.
Bytes ControlPacket(const Bytes& body) {
    ByteWriter p;
    PutBigWord(p, PacketFlag::Control | static_cast<std::uint32_t>(4 + body.size()));
    p.append(body);
    return p.bytes();
}

// Code, zero-terminated strings, then raw bytes; the tail holds the binary fields that follow the
// strings, such as a version.
Bytes Body(int code, const std::vector<std::string>& strings, const Bytes& tail = {}) {
    ByteWriter b;
    b.u8(static_cast<std::uint8_t>(code));
    for (const std::string& s : strings) String(b, s);
    b.append(tail);
    return b.bytes();
}

// The size is 16 bits and the clock a single byte, so a step carries at most 65535 bytes and 255
// tenths.
void Step(ByteWriter& out, int step, int clock_tenths, const Bytes& bytes) {
    out.u8(static_cast<std::uint8_t>(step));
    out.u8(static_cast<std::uint8_t>(clock_tenths));
    out.u16(static_cast<std::uint16_t>(bytes.size()));
    out.append(bytes);
}

void DatagramSeeds(const SeedSample&, SeedOut& out) {
    const Bytes hello = {'h', 'e', 'l', 'l', 'o'};
    const Bytes version = {static_cast<std::uint8_t>(kDatagramProtocolVersion)};

    ByteWriter control;
    Step(control, ToAcceptSocket, 0,
         ControlPacket(Body(ControlCode::ServerInfoRequest, {kDatagramGameName}, version)));
    Step(control, ToAcceptSocket, 0,
         ControlPacket(Body(ControlCode::ConnectRequest, {kDatagramGameName}, version)));
    // The same request again at the same clock, so the accept path also meets a duplicate from a
    // client it has just handled.
    Step(control, ToAcceptSocket, 0,
         ControlPacket(Body(ControlCode::ConnectRequest, {kDatagramGameName}, version)));
    Step(control, ToAcceptSocket, 1, ControlPacket(Body(ControlCode::PlayerInfoRequest, {}, {0})));
    Step(control, ToAcceptSocket, 1, ControlPacket(Body(ControlCode::RuleInfoRequest, {""})));
    Step(control, ToAcceptSocket, 1, ControlPacket(Body(ControlCode::RuleInfoRequest, {"deathmatch"})));
    Step(control, ToAcceptSocket, 1,
         ControlPacket(Body(ControlCode::ConnectRequest, {kDatagramGameName}, {9})));
    out.add("datagrams", "requests", control.bytes());

    ByteWriter replies;
    Step(replies, SearchReply, 0,
         ControlPacket(Body(ControlCode::ServerInfoReply, {"mem1:26000", "a server", "start"}, {1, 8, 3})));
    Step(
        replies, SearchReply, 0,
        ControlPacket(Body(ControlCode::ServerInfoReply, {"mem3:26000", "a server", "ashvault"}, {0, 4, 2})));
    // The tail is the port as a 32-bit number, low byte first, unlike the header word: 0x1388,
    // which is 5000.
    Step(replies, ConnectAnswer, 0, ControlPacket(Body(ControlCode::Accept, {}, {0x88, 0x13, 0, 0})));
    Step(replies, ConnectAnswer, 0, ControlPacket(Body(ControlCode::Reject, {"Server is full.\n"})));
    out.add("datagrams", "replies", replies.bytes());

    ByteWriter traffic;
    Step(traffic, ClientSends, 0, Bytes(300, 7));
    Step(traffic, ServerSends, 0, Bytes(9000, 3));  // two fragments
    Step(traffic, ClientSendsUnreliable, 0, hello);
    // Hand-made packets from here on, with sequence numbers chosen freely; this one jumps ahead to
    // 5.
    Step(traffic, ToServerEnd, 0, DataPacket(PacketFlag::Unreliable, 5, hello));
    Step(traffic, ToServerEnd, 0, DataPacket(PacketFlag::Data | PacketFlag::EndOfMessage, 1, hello));
    // No end-of-message flag, so these 100 bytes wait for the next packet, whose 5 bytes complete
    // a message of 105.
    Step(traffic, ToServerEnd, 0, DataPacket(PacketFlag::Data, 2, Bytes(100, 1)));
    Step(traffic, ToServerEnd, 0, DataPacket(PacketFlag::Data | PacketFlag::EndOfMessage, 3, hello));
    Step(traffic, ToClientEnd, 0, DataPacket(PacketFlag::Ack, 1, {}));
    // An acknowledgement with a lower number than the one before it, after the clock has moved by
    // 15 tenths.
    Step(traffic, ToClientEnd, 15, DataPacket(PacketFlag::Ack, 0, {}));
    Step(traffic, ToClientEnd | 0x80, 0, DataPacket(PacketFlag::Unreliable, 0, hello));
    out.add("datagrams", "traffic", traffic.bytes());
}

// These objects are constructed before main and only record a name and a function. The server
// start stays inside Traffic(), so merely linking this code runs no session.
const SeedRegistration server_message_seeds{"server_messages", ServerMessageSeeds};
const SeedRegistration demo_seeds{"demos", DemoSeeds};
const SeedRegistration client_message_seeds{"client_messages", ClientMessageSeeds};
const SeedRegistration datagram_seeds{"datagrams", DatagramSeeds};

}  // namespace
