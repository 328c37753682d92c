// Seeded doubles for the number-to-text tests and the number_to_text
// benchmark, so that both measure the same mix. Six kinds take turns:
// random bit patterns, uniform values in (0, 1), integers of every size up
// to 2^63, powers of ten one unit in the last place either side, powers of
// two (where the gap below is half the gap above) and subnormals. Every
// sample is finite and not zero; about half are negative.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

inline std::vector<double> NumberSamples_Make(size_t count, uint64_t seed = 20240917)
{
    std::mt19937_64 random(seed);
    const auto pick = [&random](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    std::vector<double> samples;
    samples.reserve(count);
    while (samples.size() < count) {
        double value = 0;
        switch (samples.size() % 6) {
        case 0: value = std::bit_cast<double>(random()); break;
        case 1: value = double(random() >> 11) * 0x1p-53; break;
        case 2: value = double(random() >> pick(1, 63)); break;
        case 3: {
            const double power = std::pow(10.0, double(pick(-323, 308)));
            value = std::nextafter(power, pick(0, 1) != 0 ? HUGE_VAL : 0.0);
            break;
        }
        case 4: value = std::ldexp(1.0, int(pick(-1074, 1023))); break;
        default: value = std::bit_cast<double>(random() & ((uint64_t(1) << 52) - 1)); break;
        }
        if (!std::isfinite(value) || value == 0) continue;
        samples.push_back(pick(0, 1) != 0 ? -value : value);
    }
    return samples;
}
