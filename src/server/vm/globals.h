// The fixed global words of a game-logic program: the words that the engine reads and writes by
// number. Every loaded program's globals are at least kFixedGlobalWords long, so these are always
// in range; a program that defines fewer globals simply never sees the rest.
#pragma once

enum class GlobalWord : int {
    Return = 1,  // 1..3: a function's result
    Parm0 = 4,   // parameter i is 4 + 3 x i, three words each
    Parm1 = 7,
    Parm2 = 10,
    Parm3 = 13,
    Parm4 = 16,
    Parm5 = 19,
    Parm6 = 22,
    Parm7 = 25,
    Self = 28,   // the current entity
    Other = 29,  // the other entity (the toucher in touch calls)
    World = 30,  // the world entity
    Time = 31,
    FrameTime = 32,
    ForceRetouch = 33,
    MapName = 34,
    Deathmatch = 35,
    Coop = 36,
    Teamplay = 37,
    ServerFlags = 38,
    TotalSecrets = 39,
    TotalMonsters = 40,
    FoundSecrets = 41,
    KilledMonsters = 42,
    SpawnParm1 = 43,  // 43..58: the 16 spawn parameters
    Forward = 59,     // 59..61
    Up = 62,          // 62..64
    Right = 65,       // 65..67
    TraceAllSolid = 68,
    TraceStartSolid = 69,
    TraceFraction = 70,
    TraceEndPos = 71,       // 71..73
    TracePlaneNormal = 74,  // 74..76
    TracePlaneDist = 77,
    TraceEnt = 78,
    TraceInOpen = 79,
    TraceInWater = 80,
    MsgEntity = 81,
    // Function values that the engine calls (word 82 is not used).
    StartFrame = 83,
    PlayerPreThink = 84,
    PlayerPostThink = 85,
    ClientKill = 86,
    ClientConnect = 87,
    PutClientInServer = 88,
    ClientDisconnect = 89,
    SetNewParms = 90,
    SetChangeParms = 91,
};

inline constexpr int kSpawnParmCount = 16;
// Globals allocated for every program whatever its own count, so that the words above exist.
inline constexpr int kFixedGlobalWords = 92;

// Parameter i's first word.
constexpr int PR_ParmWord(int i) {
    return static_cast<int>(GlobalWord::Parm0) + 3 * i;
}
