// Rate matching of the pull sources, on a ramp whose value is its own frame index x 10.
#include "os/pull_rate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Ramp {
    int next = 0;
    int length;
    bool operator()(std::int16_t frame[2]) {
        if (next >= length) return false;
        frame[0] = static_cast<std::int16_t>(next * 10);
        frame[1] = static_cast<std::int16_t>(-next * 10);
        next++;
        return true;
    }
};

TEST(PullRate, MeetsTheDeviceRateAndRunsDryIntoSilence) {
    const struct {
        int in_rate, out_rate;
        std::vector<int> left;  // expected left values of the first frames
    } cases[] = {
        {44100, 44100, {0, 10, 20, 30, 40}},
        {44100, 11025, {0, 40, 80, 120, 160}},   // every fourth source frame
        {11025, 22050, {0, 5, 10, 15, 20, 25}},  // midpoints between source frames
    };
    for (const auto& c : cases) {
        PullRate state;
        Ramp ramp{0, 1000};
        std::vector<std::int32_t> sums(2 * c.left.size(), 7);  // the sums are added to
        PullRate_Add(state, c.in_rate, c.out_rate, sums.data(), static_cast<int>(c.left.size()), ramp);
        for (std::size_t i = 0; i < c.left.size(); ++i) {
            EXPECT_EQ(sums[2 * i], c.left[i] + 7) << c.in_rate << " -> " << c.out_rate << " at " << i;
            EXPECT_EQ(sums[2 * i + 1], -c.left[i] + 7) << c.in_rate << " -> " << c.out_rate << " at " << i;
        }
    }
    // A source of three frames: its values, then nothing but silence, however long the pull.
    PullRate state;
    Ramp ramp{0, 3};
    std::vector<std::int32_t> sums(2 * 8, 0);
    PullRate_Add(state, 44100, 44100, sums.data(), 8, ramp);
    EXPECT_EQ(sums[4], 20);
    for (int i = 3; i < 8; ++i) EXPECT_EQ(sums[2 * i], 0) << i;
}

}  // namespace
