/*
 * Pins down the numeric results of the math helpers: angles to axis vectors and back, angle
 * quantising, normalising, rotation about an axis and plane classification. Tables of inputs and
 * expected outputs drive the tests, and vectors are compared per component within kTolerance
 * because of rounding. Math_SetupConstants runs first in the two tests that turn degrees into axes
 * or rotations. Planes are built by MakePlane, so their type and sign bits match the normal before
 * BoxOnPlaneSide gets them.
 */
#include "core/mathlib.h"

#include "os/error.h"

#include <gtest/gtest.h>

namespace {

constexpr float kTolerance = 1e-5f;

void ExpectNear(const Vec3& actual, const Vec3& expected) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

TEST(Mathlib, AnglesToVectors) {
    Math_SetupConstants();
    const struct {
        Vec3 angles, forward, right, up;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{90, 0, 0}, {0, 0, -1}, {0, -1, 0}, {1, 0, 0}},
        {{0, 90, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 90}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
    };
    for (const auto& c : cases) {
        // ExpectNear reports its own line on failure, so the trace adds the angles that tell which
        // case broke.
        SCOPED_TRACE(testing::Message() << c.angles.x << " " << c.angles.y << " " << c.angles.z);
        Vec3 forward, right, up;
        Math_AnglesToVectors(c.angles, &forward, &right, &up);
        ExpectNear(forward, c.forward);
        ExpectNear(right, c.right);
        ExpectNear(up, c.up);
        Vec3 precise_forward, side, precise_up;
        Math_AnglesToVectorsPrecise(c.angles, &precise_forward, &side, &precise_up);
        ExpectNear(precise_forward, c.forward);
        // The precise variant's second axis points left, hence the negated right: at zero angles
        // side is (0, 1, 0).
        ExpectNear(side, -c.right);
        ExpectNear(precise_up, c.up);
    }
    // Outputs that are not asked for are left alone.
    Vec3 forward;
    Math_AnglesToVectors({0, 180, 0}, &forward, nullptr, nullptr);
    ExpectNear(forward, {-1, 0, 0});
    // Null is accepted for all three outputs at once.
    Math_AnglesToVectorsPrecise({0, 0, 0}, nullptr, nullptr, nullptr);
}

TEST(Mathlib, QuantiseAngle) {
    const struct {
        float in;
        float out;
    } cases[] = {
        {0, 0},
        {360, 0},
        {720, 0},
        {359.999f, 359.9945f},
        {90, 90},
        {-1, 359.00024f},  // -182.04 steps truncate toward zero to -182, which is 65354 on the
                           // circle
        {-90, 270},
    };
    // The circle has 65536 steps of about 0.0055 degrees, so a tolerance of 0.001 still tells
    // neighbouring steps apart. For example, 359.999 is step 65535.8, which truncates to 65535 and
    // comes back as 359.9945.
    for (const auto& c : cases) EXPECT_NEAR(Math_QuantiseAngle(c.in), c.out, 1e-3f) << c.in;
    const float huge = Math_QuantiseAngle(1e30f);  // far outside the integers: still on the circle
    EXPECT_GE(huge, 0.0f);
    EXPECT_LT(huge, 360.0f);
}

TEST(Mathlib, VectorToAngles) {
    const struct {
        Vec3 direction;
        Vec3 angles;
    } cases[] = {
        {{1, 0, 0}, {0, 0, 0}},
        {{0, -1, 0}, {0, -90, 0}},
        {{-1, 0, 0}, {0, 180, 0}},
        {{0, 0, 5}, {90, 0, 0}},
        {{0, 0, -1}, {-90, 0, 0}},
        {{0, 0, 0}, {-90, 0, 0}},
        {{1, 1, 1.4142136f}, {45, 45, 0}},
    };
    // Pitch is positive upwards here, the opposite of Math_AnglesToVectors, where pitch 90 looks
    // down. Yaw stays signed, -90 rather than 270, and a zero vector gives the same angles as
    // straight down.
    for (const auto& c : cases) ExpectNear(Math_VectorToAngles(c.direction), c.angles);

    // Whole degrees truncate before they wrap: just below zero is 0, not 359, and a plain 0
    // (game logic tests the bits, so -0 would count as set).
    const struct {
        float in;
        float out;
    } whole[] = {{-0.5f, 0}, {-90, 270}, {45.9f, 45}, {-179.5f, 181}, {359.9f, 359}};
    for (const auto& c : whole) EXPECT_EQ(Math_WholeDegrees(c.in), c.out) << c.in;
    // -0 compares equal to 0, so the table above would accept it; the sign bit shows the
    // difference.
    EXPECT_FALSE(std::signbit(Math_WholeDegrees(-0.5f)));
}

TEST(Mathlib, LengthAndMakeUnit) {
    Vec3 zero;
    // A zero vector has no direction: the length 0 is returned and the vector stays as it was.
    EXPECT_EQ(Math_MakeUnit(zero), 0.0f);
    EXPECT_EQ(zero, Vec3());
    Vec3 v(3, 4, 0);
    EXPECT_FLOAT_EQ(Math_Length(v), 5.0f);
    // Normalises in place but returns the length from before, so v is (0.6, 0.8, 0) afterwards.
    EXPECT_FLOAT_EQ(Math_MakeUnit(v), 5.0f);
    ExpectNear(v, {0.6f, 0.8f, 0});
}

TEST(Mathlib, RotateAroundDir) {
    Math_SetupConstants();
    const struct {
        Vec3 direction, point;
        float degrees;
        Vec3 expected;
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0}, 90, {0, 1, 0}},
        {{0, 0, 1}, {1, 0, 0}, 180, {-1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}, 90, {0, 0, 1}},
        {{0, 0, 1}, {0, 0, 5}, 37, {0, 0, 5}},  // points on the axis stay
        {{0, 0, 1}, {2, 3, 4}, 360, {2, 3, 4}},
    };
    // Positive degrees turn counterclockwise when seen from the tip of the axis: around +z, 90
    // degrees takes +x to +y.
    for (const auto& c : cases) {
        Vec3 out;
        Math_RotateAroundDir(out, c.direction, c.point, c.degrees);
        ExpectNear(out, c.expected);
    }
    Vec3 perpendicular, cross;
    // Already of unit length, since 0.36 + 0.64 = 1. The checks below fix length and right angles
    // to it, not which perpendicular is chosen.
    const Vec3 direction(0, 0.6f, 0.8f);
    Math_PerpAndCross(direction, perpendicular, cross);
    EXPECT_NEAR(Dot(perpendicular, direction), 0, kTolerance);
    EXPECT_NEAR(Dot(cross, direction), 0, kTolerance);
    EXPECT_NEAR(Math_Length(perpendicular), 1, kTolerance);
    EXPECT_NEAR(Math_Length(cross), 1, kTolerance);
}

mplane_t MakePlane(Vec3 normal, float dist) {
    mplane_t plane;
    plane.normal = normal;
    plane.dist = dist;
    // Must come after the normal is set, because type and signbits are derived from it.
    Math_SetPlaneType(plane);
    return plane;
}

TEST(Mathlib, SetPlaneType) {
    const struct {
        Vec3 normal;
        unsigned char type, signbits;
    } cases[] = {
        {{1, 0, 0}, PLANE_X, 0},           {{0, 1, 0}, PLANE_Y, 0},
        {{0, 0, 1}, PLANE_Z, 0},           {{-1, 0, 0}, PLANE_ANYX, 1},
        {{0.6f, -0.8f, 0}, PLANE_ANYY, 2}, {{-0.1f, -0.2f, -0.97f}, PLANE_ANYZ, 7},
    };
    // Signbits holds 1, 2 and 4 for a negative x, y and z, so three negative components give 7. An
    // axis pointing backwards is not axial: (-1, 0, 0) gets PLANE_ANYX, by its largest component
    // in magnitude.
    for (const auto& c : cases) {
        const mplane_t plane = MakePlane(c.normal, 0);
        EXPECT_EQ(plane.type, c.type);
        EXPECT_EQ(plane.signbits, c.signbits);
    }
}

TEST(Mathlib, BoxOnPlaneSide) {
    const Vec3 mins(0, 0, 0), maxs(10, 10, 10);
    // Side is 1 for in front, 2 for behind and 3 for both. With normal (0.6, -0.8, 0) and dist 0
    // the corners reach from -8 to 6, which gives 3. Touching from behind differs by kind of
    // plane: 2 for an axial one, 3 for a general one.
    const struct {
        mplane_t plane;
        int side;
    } cases[] = {
        // Axial planes.
        {MakePlane({1, 0, 0}, 0), 1},  // touching from the front
        {MakePlane({1, 0, 0}, -5), 1},
        {MakePlane({0, 1, 0}, 10), 2},
        {MakePlane({0, 0, 1}, 5), 3},
        // General planes, each sign pattern once.
        {MakePlane({-1, 0, 0}, 0), 3},  // touching from behind counts as both sides
        {MakePlane({-1, 0, 0}, -10), 1},
        {MakePlane({-1, 0, 0}, 1), 2},
        {MakePlane({0.6f, 0.8f, 0}, 0), 1},  // dist1 = 14 >= 0, dist2 = 0 not < 0
        {MakePlane({0.6f, -0.8f, 0}, 0), 3},
        {MakePlane({-0.6f, -0.8f, 0}, -14), 1},
        {MakePlane({0, 0.6f, -0.8f}, 7), 2},
        {MakePlane({-0.6f, 0, -0.8f}, -20), 1},
        {MakePlane({0.6f, -0.48f, -0.64f}, 0), 3},
        {MakePlane({-0.6f, -0.48f, -0.64f}, -5), 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoxOnPlaneSide(mins, maxs, c.plane), c.side)
            << c.plane.normal.x << " " << c.plane.normal.y << " " << c.plane.normal.z << " " << c.plane.dist;

    mplane_t bad = MakePlane({0.6f, 0.8f, 0}, 0);
    // Three sign bits allow 0 to 7, so 8 is the first value without a matching pair of corners.
    bad.signbits = 8;
    try {
        BoxOnPlaneSide(mins, maxs, bad);
        FAIL() << "bad sign bits must be fatal";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.what(), "BoxOnPlaneSide:  Bad signbits");
    }
}

}  // namespace
