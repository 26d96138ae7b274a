// The party's turns on disk, Cantovo.QUE in the data folder: written whole
// with every change (temporary file, sync, rename) and read back when the
// party opens, so that a crash or a power cut loses nothing. Songs are
// named by their module file, so an edited catalogue cannot swap them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "party/party_turns.h"

constexpr const char* PARTY_QUEUE_FILE = "Cantovo.QUE";

// The catalogue as the file needs it: the module file of an entry, and the
// entry of a module file (-1 when the catalogue has none).
struct PartySongNames {
    std::function<std::string(int32_t)> file_of;
    std::function<int32_t(const std::string&)> song_of;
};

std::string party_queue_text(const PartyTurns& turns, const PartySongNames& names);
// Reads the text into *turns; false (and *turns untouched) when it is no
// queue this program wrote. Songs the catalogue no longer has are left out
// and counted in *dropped. A song that was being sung comes back first.
bool party_queue_parse(std::string_view text, const PartySongNames& names, PartyTurns* turns,
                       size_t* dropped);

// Writes the file; false when it could not (the old file stays).
bool party_queue_save(const PartyTurns& turns, const PartySongNames& names);
bool party_queue_write(const std::string& text);
// Removes the temporaries of saves cut off (Cantovo.QUE.XXXXXX, as a kill
// during a save leaves them) once they are over a minute old, so that a
// second player's save under way on the same folder keeps its own; the
// files set aside stay.
void party_queue_clear_temporaries();
// Reads the file when there is one. A file that cannot be read as a queue
// is renamed aside and named in *message, and the party starts empty;
// *message also tells of songs left out. Empty when all went well.
PartyTurns party_queue_load(const PartySongNames& names, std::string* message);
