// The sound server's monitor of its default sink, recorded by the benches
// that hold what the player plays against what is heard.
#pragma once
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdint>
#include <string>

// A mono signed 16-bit recording at the rate, read in pieces of about
// fragment_frames; nullptr, with the server's reason in error, when it
// cannot be had.
inline pa_simple* bench_open_monitor(int rate, int fragment_frames, std::string* error) {
    pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate), 1};
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(fragment_frames * 2);
    int err = 0;
    pa_simple* s = pa_simple_new(nullptr, "cantovo-bench", PA_STREAM_RECORD, "@DEFAULT_MONITOR@",
                                 "monitor", &spec, nullptr, &attr, &err);
    if (!s) *error = pa_strerror(err);
    return s;
}
