#include "fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "platform/dos.h"
#include "platform/headless/headless.h"
#include "support/program_state.h"

// The real program ends at a fatal path and the system closes its files; a
// fuzzer goes on, so the streams such a path leaves open are closed here.
extern "C" FILE* __real_fopen(const char* name, const char* mode);
extern "C" int __real_fclose(FILE* f);

namespace {
std::set<FILE*>& open_streams() {
    static std::set<FILE*> streams;
    return streams;
}
bool in_run = false;
}  // namespace

extern "C" FILE* __wrap_fopen(const char* name, const char* mode) {
    FILE* f = __real_fopen(name, mode);
    if (f && in_run) open_streams().insert(f);
    return f;
}

extern "C" int __wrap_fclose(FILE* f) {
    open_streams().erase(f);
    return __real_fclose(f);
}

void fuzz_fresh_machine() {
    static bool entered = false;
    if (!entered) {
        char pattern[] = "/tmp/cantovo-fuzz-XXXXXX";
        if (!mkdtemp(pattern) || chdir(pattern) != 0) abort();
        entered = true;
    }
    reset_program_state();
    headless_set_tick_limit(2000);
}

void fuzz_write_file(const char* name, const uint8_t* data, size_t size) {
    FILE* f = __real_fopen(name, "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    __real_fclose(f);
}

void fuzz_run(const std::function<void()>& body) {
    in_run = true;
    try {
        body();
    } catch (const DosExit&) {
    } catch (const HeadlessStall&) {
    }
    in_run = false;
    for (FILE* f : open_streams()) __real_fclose(f);
    open_streams().clear();
}
