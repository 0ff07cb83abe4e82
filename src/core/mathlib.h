// Vectors, angles and planes. Angles are pitch (positive looks down), yaw, roll in degrees.
#pragma once

#include <cmath>
#include <cstdlib>
#include <numbers>

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vec3& operator+=(const Vec3& o) { return *this = *this + o; }
    constexpr Vec3& operator-=(const Vec3& o) { return *this = *this - o; }
    constexpr Vec3& operator*=(float s) { return *this = *this * s; }
    constexpr bool operator==(const Vec3& o) const = default;
};

constexpr Vec3 operator*(float s, const Vec3& v) {
    return v * s;
}
constexpr float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Component-wise product.
constexpr Vec3 Scale(const Vec3& a, const Vec3& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// A plane: normal . p = dist. Type 0, 1, 2 is axis-aligned on x, y, z; larger is general.
// Bit i of signbits is set when normal[i] < 0.
struct mplane_t {
    Vec3 normal;
    float dist = 0;
    unsigned char type = 0;
    unsigned char signbits = 0;
    unsigned char pad[2] = {};
};

enum PlaneType : unsigned char {
    PLANE_X = 0,
    PLANE_Y = 1,
    PLANE_Z = 2,
    PLANE_ANYX = 3,
    PLANE_ANYY = 4,
    PLANE_ANYZ = 5
};

// Pi and the degree conversions; the F forms for single-precision code.
inline constexpr double kPi = std::numbers::pi;
inline constexpr float kPiF = std::numbers::pi_v<float>;
inline constexpr double kDegToRad = kPi / 180.0;
inline constexpr double kRadToDeg = 180.0 / kPi;
inline constexpr float kRadToDegF = 180.0f / kPiF;

// Random draws take 15 bits of std::rand, so that every C library gives the same range.
inline constexpr int kRandMask = 0x7fff;
inline constexpr float kRandMax = 32767.0f;
// One draw, 0..kRandMask.
inline int Math_Rand15() {
    return std::rand() & kRandMask;
}
// One draw scaled to 0..1, both ends included.
inline float Math_Random01() {
    return static_cast<float>(Math_Rand15()) / kRandMax;
}

// Angle indexes.
enum AngleIndex { PITCH = 0, YAW = 1, ROLL = 2 };

// Hold their values from load on; Math_SetupConstants sets them again at start-up.
extern float math_deg_to_rad;        // pi/180 in single precision
extern double math_circle_to_short;  // 65536/360
extern double math_short_to_circle;  // 360/65536
void Math_SetupConstants();

float Math_Length(const Vec3& v);
// The length of the horizontal part (x, y): a speed over the ground.
float Math_LengthXY(const Vec3& v);
// Divides by the length; a zero vector stays zero and returns 0. Returns the old length.
float Math_MakeUnit(Vec3& v);
// forward = (cp*cy, cp*sy, -sp); right and up only when asked for.
void Math_AnglesToVectors(const Vec3& angles, Vec3* forward, Vec3* right, Vec3* up);
// The same in double precision; `side` is the negation of right.
void Math_AnglesToVectorsPrecise(const Vec3& angles, Vec3* forward, Vec3* side, Vec3* up);
// The angle reduced to the 16-bit circle.
float Math_QuantiseAngle(float degrees);
// Pitch (positive up) and yaw in degrees of a direction, as atan2 gives them: pitch -90..90,
// yaw -180..180, roll 0. A vertical direction (and the zero vector, as down) has yaw 0 and
// pitch 90 or -90.
Vec3 Math_VectorToAngles(const Vec3& direction);
// An angle in whole degrees: its integer part (toward zero), plus 360 when negative.
float Math_WholeDegrees(float degrees);
void Math_PerpAndCross(const Vec3& direction, Vec3& perpendicular, Vec3& cross);
void Math_RotateAroundDir(Vec3& out, const Vec3& direction, const Vec3& point, float degrees);
// 1 in front, 2 behind, 3 crossing. Fatal "BoxOnPlaneSide:  Bad signbits" for bad sign bits.
int BoxOnPlaneSide(const Vec3& mins, const Vec3& maxs, const mplane_t& plane);
// The plane sign bits of a normal: bit i set when normal[i] < 0.
unsigned char Math_SignBits(const Vec3& normal);
// Fills type and signbits from the normal: 0, 1, 2 when it is the +x, +y or +z axis, else 3, 4, 5
// by its largest component (a negative axis is general, so the side test reads it right).
void Math_SetPlaneType(mplane_t& plane);
