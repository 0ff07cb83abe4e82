// The numbers of the model, sprite and sound files that the writers produce: magics,
// versions, record sizes, flags and the limits that the loaders hold them to.
#pragma once

#include <cstdint>

// A four-character code as the loaders compare it: the first byte is the lowest.
constexpr std::uint32_t FourCC(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24;
}

// K1 alias models.
inline constexpr std::uint32_t kK1Magic = FourCC("OVPO");
inline constexpr int kK1Version = 6;
inline constexpr int kK1HeaderSize = 84;
inline constexpr int kK1MaxSkins = 1024;
inline constexpr int kK1MaxSkinHeight = 1023;
inline constexpr int kK1MaxVertices = 4095;
inline constexpr int kK1MaxTriangles = 8191;
inline constexpr int kK1MaxFrames = 2047;
inline constexpr int kK1MaxPoses = 2048;  // all poses of all frames and frame groups
inline constexpr int kK1FrameNameSize = 16;
enum class K1Sync : std::int32_t { Synchronised = 0, Random = 1 };

// Flag word of a K1 model: the effects the client draws for entities that carry it.
enum K1ModelFlag : std::int32_t {
    kK1Rocket = 0x1,      // smoke trail and a light
    kK1Grenade = 0x2,     // grenade trail
    kK1Gib = 0x4,         // blood trail
    kK1Rotate = 0x8,      // spins (pick-ups)
    kK1Tracer = 0x10,     // glowing tracer
    kK1ZombieGib = 0x20,  // blood trail
    kK1Tracer2 = 0x40,    // second tracer colour
    kK1Tracer3 = 0x80,    // spark trails
    kK1Bob = 0x100,       // bobs up and down with a phase of its own
};

// The 162 normals of packed vertices (see writers/normals.h).
inline constexpr int kAliasNormalCount = 162;

// K2 models.
inline constexpr std::uint32_t kK2Magic = FourCC("OVP2");
inline constexpr int kK2Version = 8;
inline constexpr int kK2HeaderWords = 17;
inline constexpr int kK2SkinNameSize = 64;
inline constexpr int kK2FrameNameSize = 16;
inline constexpr int kK2MaxSkins = 32;
inline constexpr int kK2MaxTriangles = 4096;
inline constexpr int kK2MaxVertices = 2048;
inline constexpr int kK2MaxFrames = 1024;
inline constexpr int kK2MaxBlockSize = 4300799 - 4164;  // the file length the loader accepts

// K3 meshes. The loader keeps the version without checking it.
inline constexpr std::uint32_t kK3Magic = FourCC("OVP3");
inline constexpr int kK3Version = 1;
inline constexpr int kK3NameSize = 64;
inline constexpr int kK3HeaderSize = 108;
inline constexpr int kK3SurfaceHeaderSize = 108;
inline constexpr int kK3FrameSize = 56;  // mins, maxs, origin, radius, 16-character name
inline constexpr int kK3TagSize = 112;   // 64-character name, origin, three axes
inline constexpr int kK3ShaderSize = 68;
inline constexpr int kK3VertexSize = 8;
inline constexpr float kK3VertexUnit = 1.0f / 64.0f;  // int16 coordinates in 1/64 units

// Sprites.
inline constexpr std::uint32_t kSpriteMagic = FourCC("OVSP");
inline constexpr int kSpriteVersion = 1;
enum class SpriteType : std::int32_t {
    Facing = 0,    // turns to face the viewer (any type but Oriented does)
    Oriented = 3,  // takes its orientation from the entity's angles
};

// WAV files.
inline constexpr int kWavFormatPcm = 1;
