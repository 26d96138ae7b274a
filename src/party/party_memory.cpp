/*
 * Limits glibc's malloc arenas and returns free heap pages on request.
 */
#include "party/party_memory.h"

#include <malloc.h>

void party_memory_share_arenas() { mallopt(M_ARENA_MAX, PARTY_ARENAS); }

void party_memory_give_back() { malloc_trim(0); }
