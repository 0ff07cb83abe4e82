#include "os/clock.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace {

constexpr unsigned long long kNanosecondsPerSecond = 1000000000ull;
// The shifted counter runs at no more than this many ticks a second.
constexpr unsigned long long kMaxShiftedFrequency = 2000000ull;
// A drop of the 32-bit value by at least this much is a wrap, not a step back.
constexpr std::uint32_t kWrapThreshold = 0x10000000u;
// After this many readings that report the same time, one second is added.
constexpr int kMaxSameTimeReadings = 100000;

struct clock_state {
    int low_shift = 0;
    double tick_seconds = 0.0;
    bool first_call = true;
    std::uint32_t last_counter = 0;
    double current_time = 0.0;
    double last_reported = 0.0;
    int same_time_count = 0;
};

clock_state clock_state_;

bool ReadCounter(unsigned long long& nanoseconds) {
    timespec now = {};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    nanoseconds = static_cast<unsigned long long>(now.tv_sec) * kNanosecondsPerSecond +
                  static_cast<unsigned long long>(now.tv_nsec);
    return true;
}

}  // namespace

void Sys_ClockReset(unsigned long long frequency) {
    clock_state_ = clock_state{};
    int shift = 0;
    while ((frequency >> 32) != 0 || frequency > kMaxShiftedFrequency) {
        frequency >>= 1;
        ++shift;
    }
    clock_state_.low_shift = shift;
    clock_state_.tick_seconds = frequency ? 1.0 / static_cast<double>(frequency) : 0.0;
}

double Sys_ClockFeed(unsigned long long counter) {
    clock_state& c = clock_state_;
    // The low word shifted down with the high word's bits moved in: the counter >> shift, kept to 32 bits.
    const std::uint32_t value = static_cast<std::uint32_t>(counter >> c.low_shift);

    if (c.first_call) {
        c.last_counter = value;
        c.first_call = false;
        return c.current_time;
    }

    if (value > c.last_counter || c.last_counter - value >= kWrapThreshold) {
        const std::uint32_t ticks = value - c.last_counter;  // unsigned: a wrap gives the true distance
        c.current_time += static_cast<double>(ticks) * c.tick_seconds;
        c.last_counter = value;
        if (c.current_time == c.last_reported) {
            // Far from the start the step may vanish in the double; the clock still advances.
            if (++c.same_time_count > kMaxSameTimeReadings) {
                c.current_time += 1.0;
                c.same_time_count = 0;
            }
        } else {
            c.same_time_count = 0;
        }
        c.last_reported = c.current_time;
    } else {
        // Standing still or a small step back: the clock never goes back.
        c.last_counter = value;
    }
    return c.current_time;
}

bool Sys_ClockSetup() {
    unsigned long long now = 0;
    if (!ReadCounter(now)) return false;
    Sys_ClockReset(kNanosecondsPerSecond);
    Sys_ClockFeed(now);
    return true;
}

void Sys_SetClock(double seconds) {
    clock_state_.current_time = seconds;
    clock_state_.last_reported = seconds;
}

double Sys_Seconds() {
    unsigned long long now = 0;
    if (!ReadCounter(now)) return clock_state_.current_time;
    return Sys_ClockFeed(now);
}

void Sys_Sleep(double seconds) {
    // Never a zero request: the caller wants to give the processor up for a moment.
    constexpr double kMinSleep = 0.000001;
    if (!(seconds > kMinSleep)) seconds = kMinSleep;
    timespec request = {};
    request.tv_sec = static_cast<time_t>(seconds);
    request.tv_nsec = static_cast<long>((seconds - static_cast<double>(request.tv_sec)) * 1e9);
    if (request.tv_nsec >= static_cast<long>(kNanosecondsPerSecond))
        request.tv_nsec = kNanosecondsPerSecond - 1;
    // A signal ends the sleep early so that a quit request is acted on without delay.
    nanosleep(&request, nullptr);
}
