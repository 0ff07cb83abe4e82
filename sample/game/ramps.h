// Named rows of the palette's ramps (see Sample_Shade) and a few fullbright colours.
#pragma once

enum Ramp : int {
    kGrey = 0,
    kOchre = 1,  // the shirt row
    kBlue = 2,
    kGreen = 3,
    kRed = 4,
    kAmber = 5,
    kTeal = 6,  // the trousers row
    kViolet = 7,
    kRose = 8,
    kOlive = 9,
    kSand = 10,
    kIce = 11,
    kRust = 12,
    kJade = 13,
};

// Fullbright colours (224 and up glow without light).
inline constexpr int kFireDark = 224;
inline constexpr int kFireBright = 231;
inline constexpr int kSparkBlue = 235;
inline constexpr int kSparkWhite = 239;
inline constexpr int kGlowGreen = 244;
inline constexpr int kPureRed = 248;
inline constexpr int kPureYellow = 249;
inline constexpr int kPureWhite = 254;
