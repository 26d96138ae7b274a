// What the voice tests measure signals with.
#pragma once
#include <cstddef>
#include <vector>

// The energy of x between two times (seconds) at the rate.
inline double voice_energy(const std::vector<float>& x, double from, double to, int rate = 48000) {
    double e = 0;
    for (size_t i = static_cast<size_t>(from * rate); i < static_cast<size_t>(to * rate) && i < x.size(); ++i)
        e += double(x[i]) * x[i];
    return e;
}
