/*
 * Turns angles into direction vectors and back, snaps angles to coarser steps, rotates points
 * about an axis and sorts boxes against planes. Angles are in degrees, and most conversions go
 * through the three factors below, which hold their values from load on. The box test relies on
 * the type and signbits that Math_SetPlaneType stores in a plane, so a plane whose normal changes
 * must go through it again before it is tested.
 */
#include "core/mathlib.h"

#include "os/error.h"

namespace {
constexpr double kShortCircle = 65536.0;
constexpr int kAxisTypes = 3;
constexpr unsigned char kMaxSignBits = 7;
}  // namespace

// Right from load, so that code running before the set-up still sees the true values.
float math_deg_to_rad = static_cast<float>(kPi / 180.0);
// About 182.04 steps per degree. These two factors are doubles, while math_deg_to_rad is rounded
// to float.
double math_circle_to_short = kShortCircle / 360.0;
double math_short_to_circle = 360.0 / kShortCircle;

void Math_SetupConstants() {
    math_deg_to_rad = static_cast<float>(kPi / 180.0);
    math_circle_to_short = kShortCircle / 360.0;
    math_short_to_circle = 360.0 / kShortCircle;
}

float Math_Length(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float Math_LengthXY(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Returns the length from before scaling. A zero vector is left as it is and gives 0, which avoids
// dividing by zero.
float Math_MakeUnit(Vec3& v) {
    const float length = Math_Length(v);
    if (length != 0) {
        const float inverse = 1 / length;
        v *= inverse;
    }
    return length;
}

// With yaw 90 and no pitch or roll, forward is (0,1,0) and right is (1,0,0). A positive pitch tips
// forward downwards, since its z is minus the sine. Null outputs are skipped.
void Math_AnglesToVectors(const Vec3& angles, Vec3* forward, Vec3* right, Vec3* up) {
    // Radians in single precision; each sine and cosine is kept as a float, and each product is
    // worked out in double and stored as a float.
    auto sine = [](float radians) {
        return static_cast<double>(static_cast<float>(std::sin(static_cast<double>(radians))));
    };
    auto cosine = [](float radians) {
        return static_cast<double>(static_cast<float>(std::cos(static_cast<double>(radians))));
    };
    auto vec = [](double x, double y, double z) {
        return Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    };
    const float yaw = angles[YAW] * math_deg_to_rad;
    const float pitch = angles[PITCH] * math_deg_to_rad;
    const double sy = sine(yaw), cy = cosine(yaw);
    const double sp = sine(pitch), cp = cosine(pitch);

    if (forward) *forward = vec(cp * cy, cp * sy, -sp);
    // Forward does not depend on roll, so a caller that wants nothing else is spared its sine and
    // cosine.
    if (!right && !up) return;

    const float roll = angles[ROLL] * math_deg_to_rad;
    const double sr = sine(roll), cr = cosine(roll);
    if (right) *right = vec(-sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp);
    if (up) *up = vec(cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp);
}

// Works in double and rounds to float once, at the end, so results can differ in the last bits
// from Math_AnglesToVectors. The side vector also points the opposite way to right there: yaw 90
// gives (-1,0,0).
void Math_AnglesToVectorsPrecise(const Vec3& angles, Vec3* forward, Vec3* side, Vec3* up) {
    const double yaw = static_cast<double>(angles[YAW]) * kDegToRad;
    const double pitch = static_cast<double>(angles[PITCH]) * kDegToRad;
    const double roll = static_cast<double>(angles[ROLL]) * kDegToRad;
    const double sy = std::sin(yaw), cy = std::cos(yaw);
    const double sp = std::sin(pitch), cp = std::cos(pitch);
    const double sr = std::sin(roll), cr = std::cos(roll);
    auto vec = [](double x, double y, double z) {
        return Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    };
    if (forward) *forward = vec(cp * cy, cp * sy, -sp);
    if (side) *side = vec(sr * sp * cy - cr * sy, sr * sp * sy + cr * cy, sr * cp);
    if (up) *up = vec(cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp);
}

// Snaps to one of 65536 steps per turn, dropping the fraction: 1 degree is 182.04 steps, becomes
// 182 and returns as about 0.9998. Infinite or NaN input gives 0.
float Math_QuantiseAngle(float degrees) {
    const double steps = std::trunc(static_cast<double>(degrees) * math_circle_to_short);
    // The remainder on the 16-bit circle, taken without an integer conversion that could overflow.
    double wrapped = std::isfinite(steps) ? std::fmod(steps, kShortCircle) : 0.0;
    // fmod keeps the sign of its input: -90 degrees is -16384 steps, which becomes 49152 and so
    // 270.
    if (wrapped < 0) wrapped += kShortCircle;
    return static_cast<float>(wrapped * math_short_to_circle);
}

// Pitch is positive for a vector pointing up, the opposite sign to the one Math_AnglesToVectors
// expects. Yaw runs from -180 to 180. A vertical vector has no heading, so yaw is 0; the zero
// vector gets pitch -90.
Vec3 Math_VectorToAngles(const Vec3& v) {
    if (v.x == 0 && v.y == 0) return {v.z > 0 ? 90.0f : -90.0f, 0, 0};
    const float yaw = std::atan2(v.y, v.x) * kRadToDegF;
    const float pitch = std::atan2(v.z, Math_LengthXY(v)) * kRadToDegF;
    return {pitch, yaw, 0};
}

// Cuts towards zero and adds at most one turn: -90.7 becomes -90, then 270.
float Math_WholeDegrees(float degrees) {
    const float whole = std::trunc(degrees);
    // Adding zero turns a -0 into 0: game logic tests the bits of a value.
    return whole < 0 ? whole + 360 : whole + 0.0f;
}

// The direction must have unit length, because the projection subtracted from p is not divided by
// its square. For (0,0,1) the results are (1,0,0) and (0,-1,0).
void Math_PerpAndCross(const Vec3& direction, Vec3& perpendicular, Vec3& cross) {
    const Vec3& d = direction;
    Vec3 p(d.z, -d.x, d.y);
    p -= d * Dot(p, d);
    Math_MakeUnit(p);
    perpendicular = p;
    cross = Cross(p, d);
}

// Changes into the basis v, u, d, turns there about d, and changes back; the transpose serves as
// the inverse because the basis is orthonormal. Turning (1,0,0) by 90 degrees about (0,0,1) gives
// (0,1,0). The output must not be the same vector as the point, which is still read while out is
// written.
void Math_RotateAroundDir(Vec3& out, const Vec3& direction, const Vec3& point, float degrees) {
    Vec3 v, u;
    Math_PerpAndCross(direction, v, u);
    const Vec3& d = direction;
    const float m[3][3] = {{v.x, u.x, d.x}, {v.y, u.y, d.y}, {v.z, u.z, d.z}};  // columns v, u, d

    const float theta = degrees * math_deg_to_rad;
    const float c = static_cast<float>(std::cos(static_cast<double>(theta)));
    const float s = static_cast<float>(std::sin(static_cast<double>(theta)));
    const float z[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};

    float mz[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) mz[i][j] = m[i][0] * z[0][j] + m[i][1] * z[1][j] + m[i][2] * z[2][j];

    float rotation[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rotation[i][j] =
                mz[i][0] * m[j][0] + mz[i][1] * m[j][1] + mz[i][2] * m[j][2];  // times M transposed

    for (int i = 0; i < 3; ++i)
        out[i] = rotation[i][0] * point.x + rotation[i][1] * point.y + rotation[i][2] * point.z;
}

// Returns 1 for in front, 2 for behind and 3 for both. On an axial plane with the box spanning 0
// to 10, dist 0 gives 1, dist 10 gives 2 and dist 5 gives 3.
int BoxOnPlaneSide(const Vec3& mins, const Vec3& maxs, const mplane_t& plane) {
    if (plane.type < kAxisTypes) {
        const int axis = plane.type;
        if (plane.dist <= mins[axis]) return 1;
        if (plane.dist >= maxs[axis]) return 2;
        return 3;
    }
    // Three axes give three bits, so 7 is the highest value that Math_SignBits can produce.
    if (plane.signbits > kMaxSignBits) Sys_Fatal("BoxOnPlaneSide:  Bad signbits");

    // dist1 is the corner farthest along the normal, dist2 the one farthest against it.
    Vec3 near_corner, far_corner;
    // For normal (0.6,-0.8,0) and a box from 0 to 10, the far corner takes the highest x and
    // lowest y (distance 6), the near corner the reverse (distance -8).
    for (int axis = 0; axis < 3; ++axis) {
        const bool negative = plane.signbits & (1 << axis);
        far_corner[axis] = negative ? mins[axis] : maxs[axis];
        near_corner[axis] = negative ? maxs[axis] : mins[axis];
    }
    const float dist1 = Dot(plane.normal, far_corner);
    const float dist2 = Dot(plane.normal, near_corner);
    int sides = 0;
    if (dist1 >= plane.dist) sides = 1;
    if (dist2 < plane.dist) sides |= 2;
    return sides;
}

// Bit 0 stands for x, bit 1 for y and bit 2 for z: (-1,2,-3) gives 5. A zero component, even -0,
// sets no bit.
unsigned char Math_SignBits(const Vec3& normal) {
    unsigned char bits = 0;
    for (int axis = 0; axis < 3; ++axis)
        if (normal[axis] < 0) bits |= static_cast<unsigned char>(1 << axis);
    return bits;
}

// The comparison is exact, so a normal of (-1,0,0) becomes PLANE_ANYX with signbits 1 and takes
// the general corner test.
void Math_SetPlaneType(mplane_t& plane) {
    const Vec3& n = plane.normal;
    // Only a positive axis is axial: the axial side test reads the distance along +axis.
    if (n == Vec3(1, 0, 0))
        plane.type = PLANE_X;
    else if (n == Vec3(0, 1, 0))
        plane.type = PLANE_Y;
    else if (n == Vec3(0, 0, 1))
        plane.type = PLANE_Z;
    else {
        // Picks the axis with the largest component; ties go to x before y before z.
        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        if (ax >= ay && ax >= az)
            plane.type = PLANE_ANYX;
        else if (ay >= az)
            plane.type = PLANE_ANYY;
        else
            plane.type = PLANE_ANYZ;
    }
    plane.signbits = Math_SignBits(n);
}
