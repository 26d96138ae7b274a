// The voice kept from clipping: a look-ahead peak limiter. Each sample's
// gain is the least any sample in the next millisecond needs to stay under
// the ceiling, eased in over that millisecond (a moving average) and let go
// slowly; whatever still reached past the ceiling is clipped to it, so no
// sample ever leaves above it. Under the ceiling it changes nothing: the
// output is the input a millisecond late. Pure code over mono floats.
#pragma once
#include <vector>

// -1 dB of full scale: the server's mixing with the music keeps some room.
constexpr float VOICE_LIMIT_CEILING = 0.891f;

struct VoiceLimiter {
    int ahead = 0;               // the look-ahead in samples
    std::vector<float> delayed;  // the input, ahead samples back
    std::vector<float> needed;   // the gain each of the last ahead + 1 samples needs
    std::vector<float> eased;    // the held gains the moving average runs over
    int at = 0;       // in delayed and eased
    int need_at = 0;  // in needed
    double eased_sum = 0;
    int eased_below = 0;  // how many of them are under 1: none, and the gain is 1 exactly
    float held = 1;       // the gain after the slow release
    float release = 0;    // its pole per sample
};

void voice_limiter_init(VoiceLimiter* l, int rate);
// in and out may be the same buffer.
void voice_limiter_process(VoiceLimiter* l, const float* in, float* out, int frames);
// What the limiter delays the voice by, in samples.
int voice_limiter_delay(const VoiceLimiter* l);
