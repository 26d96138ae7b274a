// The take-back (mod_takeback.cpp): the followers that replay the lead's
// ticks a little behind what is heard, the worker that rebuilds a spare,
// and the rewind the output calls to hand out again from a frame.
#pragma once
#include <cstdint>

// The output's rewind: the lead hands out from a frame at or after from.
int64_t mod_takeback_rewind(void* user, int64_t from);

// Followers: made after the stream opened (count of them, two for an
// output that takes audio back, one for a key change on one that does not),
// released after it closed.
void mod_followers_start(int count);
void mod_followers_stop();
// The key changed while a song plays: the followers in another key are
// rebuilt in the new one (a follower's notes keep the key it started in).
void mod_followers_rekey();
// Keeps the followers just behind what is heard (render lock held).
void mod_followers_keep_up(int64_t heard);
// Followers ready for a take-back now (takes the render lock).
int mod_followers_ready();
