// The file, line by line:
//   cantovo-queue 1
//   turn T
//   next N                            the next entry number
//   singer NAME                       in rotation order, then their songs:
//   song ENTRY KEY OWNER FILE         OWNER a hex digest or "-"
//   now ENTRY KEY OWNER FILE NAME     the song being sung, if any
//   end
// Anything else, or anything out of bounds, makes it a file not ours.
#include "party/party_queue_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <unordered_set>

#include "party/party_text.h"
#include "storage/durable_file.h"

namespace {

constexpr const char* HEADER = "cantovo-queue 1";
constexpr size_t FILE_MAX = 256 * 1024;
// A temporary this old is a save cut off: a save of a second player on the
// same folder, still under way, is written and renamed in well under this.
constexpr time_t TEMPORARY_STALE_SECONDS = 60;

// An empty owner needs a mark of its own: written as nothing, it would leave an empty field, which
// read_song refuses.
std::string owner_field(const std::string& owner) { return owner.empty() ? "-" : owner; }

bool valid_owner(const std::string& owner) {
    if (owner.size() != 64) return false;
    for (char c : owner)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A space would end the field early and a line break the line. The bytes are taken as unsigned, so
// UTF-8 ones pass.
bool valid_file_name(const std::string& name) {
    if (name.empty() || name.size() > 254) return false;
    for (unsigned char c : name)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

// A decimal number within [low, high], the whole word.
bool parse_number(const std::string& word, long low, long high, long* out) {
    if (word.empty() || word.size() > 11) return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(word.c_str(), &end, 10);
    // errno catches a number too large for a long, and *end anything after the digits, such as
    // "12x".
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    if (word[0] == '+' || (word.size() > 1 && word[0] == '0')) return false;  // one spelling each
    *out = value;
    return true;
}

// Makes at most fields - 1 cuts: "7 0 - x Ann Lee" with 5 fields ends in "Ann Lee". A line with
// too few spaces gives fewer words, so callers check the count before they index.
std::vector<std::string> split(const std::string& line, size_t fields) {
    // The last field takes the rest of the line (a name may hold spaces).
    std::vector<std::string> words;
    size_t p = 0;
    while (words.size() + 1 < fields) {
        size_t space = line.find(' ', p);
        if (space == std::string::npos) break;
        words.push_back(line.substr(p, space - p));
        p = space + 1;
    }
    words.push_back(line.substr(p));
    return words;
}

// What one parse has gathered so far, kept apart from the caller's turns until the whole text has
// passed. It only refers to names, which must outlive it.
struct Reader {
    const PartySongNames& names;
    PartyTurns turns;
    // Every entry number read, those of dropped songs too, for the duplicate check and the
    // comparison with next.
    std::unordered_set<uint32_t> entries;
    size_t dropped = 0;
    // Without a next line this stays 1, and any entry, being at least 1, then fails the check at
    // the end of party_queue_parse.
    long next = 1;
};

// ENTRY KEY OWNER FILE: false when malformed; *kept false when the song is
// no longer in the catalogue.
bool read_song(Reader& r, const std::vector<std::string>& w, PartyEntry* e, bool* kept) {
    long entry = 0, key = 0;
    if (!parse_number(w[0], 1, PARTY_LAST_ENTRY - 1, &entry)) return false;
    if (!parse_number(w[1], PARTY_KEY_MIN, PARTY_KEY_MAX, &key)) return false;
    if (w[2] != "-" && !valid_owner(w[2])) return false;
    if (!valid_file_name(w[3])) return false;
    if (!r.entries.insert(static_cast<uint32_t>(entry)).second) return false;
    e->entry = static_cast<uint32_t>(entry);
    e->key = static_cast<int16_t>(key);
    e->owner = w[2] == "-" ? "" : w[2];
    e->song = r.names.song_of(w[3]);
    *kept = e->song >= 0;
    if (!*kept) ++r.dropped;
    return true;
}

bool read_line(Reader& r, const std::string& line) {
    std::string kind = line.substr(0, line.find(' '));
    std::string rest = kind.size() < line.size() ? line.substr(kind.size() + 1) : "";
    long value = 0;
    if (kind == "turn") {
        if (!parse_number(rest, 0, PARTY_MAX_SINGERS, &value)) return false;
        r.turns.turn = static_cast<size_t>(value);
    } else if (kind == "next") {
        if (!parse_number(rest, 1, PARTY_LAST_ENTRY, &value)) return false;
        r.next = value;
    } else if (kind == "singer") {
        std::string name = party_clean_name(rest);
        if (name.empty() || name != rest || party_find_singer(&r.turns, name)) return false;
        if (r.turns.singers.size() >= PARTY_MAX_SINGERS) return false;
        r.turns.singers.push_back(PartySinger{name, {}});
    } else if (kind == "song") {
        std::vector<std::string> w = split(rest, 4);
        if (w.size() != 4 || r.turns.singers.empty()) return false;
        PartySinger& singer = r.turns.singers.back();
        PartyEntry e;
        bool kept = false;
        if (!read_song(r, w, &e, &kept)) return false;
        // One more than a singer may queue: a song cut off is back at the head.
        if (singer.songs.size() >= PARTY_MAX_PER_SINGER + 1) return false;
        e.singer = singer.name;
        if (kept) singer.songs.push_back(e);
    } else if (kind == "now") {
        std::vector<std::string> w = split(rest, 5);
        if (w.size() != 5 || r.turns.has_now) return false;
        PartyEntry e;
        bool kept = false;
        if (!read_song(r, w, &e, &kept)) return false;
        e.singer = party_clean_name(w[4]);
        if (e.singer.empty() || e.singer != w[4]) return false;
        if (kept) {
            r.turns.now = e;
            r.turns.has_now = true;
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace

// The writer for read_line: singers go out in their vector's order, each followed by their songs,
// because the reader depends on that order.
std::string party_queue_text(const PartyTurns& turns, const PartySongNames& names) {
    std::ostringstream out;
    out << HEADER << "\n" << "turn " << turns.turn << "\n" << "next " << turns.next_entry << "\n";
    for (const PartySinger& s : turns.singers) {
        out << "singer " << s.name << "\n";
        for (const PartyEntry& e : s.songs)
            out << "song " << e.entry << " " << e.key << " " << owner_field(e.owner) << " "
                << names.file_of(e.song) << "\n";
    }
    if (turns.has_now)
        out << "now " << turns.now.entry << " " << turns.now.key << " " << owner_field(turns.now.owner)
            << " " << names.file_of(turns.now.song) << " " << turns.now.singer << "\n";
    // The mark by which the reader tells a whole file from one cut short.
    out << "end\n";
    return out.str();
}

bool party_queue_parse(std::string_view text, const PartySongNames& names, PartyTurns* turns,
                       size_t* dropped) {
    if (text.size() > FILE_MAX) return false;
    Reader r{names, {}, {}, 0, 1};
    std::istringstream in{std::string(text)};
    std::string line;
    if (!std::getline(in, line) || line != HEADER) return false;
    bool ended = false;
    while (std::getline(in, line)) {
        if (ended) return false;  // nothing after the end
        if (line == "end") {
            ended = true;
            continue;
        }
        if (!read_line(r, line)) return false;
    }
    if (!ended || text.back() != '\n') return false;
    if (r.turns.turn > r.turns.singers.size()) return false;
    // The turns hold PARTY_MAX_ENTRIES waiting and the one being sung, and
    // after a song cut off those are all waiting: the reader takes what
    // the writer may write.
    if (party_waiting_count(r.turns) + (r.turns.has_now ? 1 : 0) > PARTY_MAX_ENTRIES + 1) return false;
    for (uint32_t entry : r.entries)
        if (entry >= static_cast<uint32_t>(r.next)) return false;
    r.turns.next_entry = static_cast<uint32_t>(r.next);
    party_requeue_now(&r.turns);
    *turns = std::move(r.turns);
    *dropped = r.dropped;
    return true;
}

bool party_queue_save(const PartyTurns& turns, const PartySongNames& names) {
    return party_queue_write(party_queue_text(turns, names));
}

// Takes text made beforehand, so a caller can write it to disk without holding the turns
// meanwhile.
bool party_queue_write(const std::string& text) {
    // A short write is reported as failure, so a partial text does not pass for a saved queue.
    return durable_replace(PARTY_QUEUE_FILE, [&](FILE* file) {
               return std::fwrite(text.data(), 1, text.size(), file) == text.size();
           }) == DURABLE_OK;
}

void party_queue_clear_temporaries() {
    DIR* folder = opendir(".");
    if (!folder) return;
    const std::string prefix = std::string(PARTY_QUEUE_FILE) + ".";
    std::vector<std::string> stale;
    while (dirent* e = readdir(folder)) {
        std::string_view name = e->d_name;
        if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
        std::string_view tail = name.substr(prefix.size());
        // mkstemp's six letters and digits (never "bad" or "bad.N").
        bool temporary = true;
        for (char c : tail)
            temporary = temporary && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        struct stat about;
        if (temporary && stat(e->d_name, &about) == 0 && S_ISREG(about.st_mode) &&
            std::time(nullptr) - about.st_mtime > TEMPORARY_STALE_SECONDS)
            stale.emplace_back(name);
    }
    closedir(folder);
    for (const std::string& name : stale) std::remove(name.c_str());
}

PartyTurns party_queue_load(const PartySongNames& names, std::string* message) {
    message->clear();
    PartyTurns turns;
    FILE* file = std::fopen(PARTY_QUEUE_FILE, "rb");
    if (!file) return turns;  // no party kept yet
    std::string text;
    char buffer[4096];
    size_t got;
    // Stops once the text is over FILE_MAX, at most one buffer beyond it; party_queue_parse then
    // refuses it by its size.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= FILE_MAX)
        text.append(buffer, got);
    // Asked before fclose, after which the stream may not be used. A text cut short by a read
    // error is not parsed at all.
    bool read_error = std::ferror(file) != 0;
    std::fclose(file);
    size_t dropped = 0;
    if (!read_error && party_queue_parse(text, names, &turns, &dropped)) {
        if (dropped > 0)
            *message = std::string(PARTY_QUEUE_FILE) + ": " + std::to_string(dropped) +
                       " song(s) no longer in the catalogue were left out of the queue";
        return turns;
    }
    // Kept for a look, under the first name not yet taken.
    std::string aside;
    // Tries Cantovo.QUE.bad, then .bad.2, .bad.3 and so on, and stops at the first that cannot be
    // opened.
    for (int n = 1; n < 1000; ++n) {
        aside = std::string(PARTY_QUEUE_FILE) + ".bad" + (n > 1 ? "." + std::to_string(n) : "");
        FILE* probe = std::fopen(aside.c_str(), "rb");
        if (!probe) break;
        std::fclose(probe);
    }
    // Moved away because the next save replaces the file under its own name, and its contents
    // would be lost.
    if (std::rename(PARTY_QUEUE_FILE, aside.c_str()) == 0)
        *message = std::string(PARTY_QUEUE_FILE) + " is no queue this program can read; kept as " +
                   aside + ", and the party starts empty";
    else
        *message = std::string(PARTY_QUEUE_FILE) + " is no queue this program can read and cannot be "
                   "moved aside (" + std::strerror(errno) + "); the party starts empty";
    return PartyTurns{};
}
