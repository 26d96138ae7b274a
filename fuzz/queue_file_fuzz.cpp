// Any Cantovo.QUE: read it as the party does when it opens; whatever it
// accepts writes back to text that reads to the very same turns.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "party/party_queue_file.h"

namespace {

const char* FILES[] = {"one.mod", "two.mod", "three.mod"};

PartySongNames names() {
    return {[](int32_t song) { return std::string(FILES[song]); },
            [](const std::string& file) {
                for (int32_t i = 0; i < 3; ++i)
                    if (file == FILES[i]) return i;
                return -1;
            }};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_fresh_machine();
    std::string text(reinterpret_cast<const char*>(data), size);
    PartyTurns turns;
    size_t dropped = 0;
    if (party_queue_parse(text, names(), &turns, &dropped)) {
        std::string written = party_queue_text(turns, names());
        PartyTurns again;
        if (!party_queue_parse(written, names(), &again, &dropped)) std::abort();
        if (party_queue_text(again, names()) != written) std::abort();
        party_upcoming(turns);
        uint32_t entry;
        party_add(&turns, 1, "fuzz", 0, "", false, &entry);
        party_take_next(&turns);
    }
    // The file path too: a file not ours is moved aside.
    fuzz_write_file(PARTY_QUEUE_FILE, data, size);
    std::string message;
    party_queue_load(names(), &message);
    std::remove(PARTY_QUEUE_FILE);
    std::remove("Cantovo.QUE.bad");
    return 0;
}
