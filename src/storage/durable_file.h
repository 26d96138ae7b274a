// A file replaced whole or not at all: written to a temporary file beside
// it, synced, then renamed over it and the folder synced, so that a crash
// or a power cut leaves the old file or the new one, never half of either.
#pragma once
#include <cstdio>
#include <functional>

enum DurableResult : int {
    DURABLE_OK = 0,
    DURABLE_CANNOT_CREATE = -1,  // no temporary file could be made beside it
    DURABLE_CANNOT_WRITE = -2,   // a write, the sync or the rename failed
};

// write puts the contents into the open file and says whether every byte
// went. On failure the temporary file is gone and the old file untouched.
// The new file takes the old one's permissions, or the usual ones.
DurableResult durable_replace(const char* name, const std::function<bool(FILE*)>& write);
