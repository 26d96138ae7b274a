// The lyric list and the two lyric files. Both are DOS text files; the line
// reader below gives them DOS text-mode reading on any host: carriage returns
// vanish and a Ctrl-Z ends the file.
#include "lyrics/lyric_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fatal/fatal.h"
#include "platform/farheap.h"
#include "storage/durable_file.h"

LyricList lyric_list;

namespace {

constexpr size_t NAME_BUFFER = 128;
constexpr int STAMP_BUFFER = 15;
constexpr int TEXT_BUFFER = 76;
constexpr int CTRL_Z = 0x1A;
constexpr const char* OPEN_FAILED =
    "Cannot open %s !!\nPlease make sure that the file is in the current directory.\n";

const char END_MARKER_BLOCKS[] = "\xFE END-SONG \xFE";
const char END_MARKER_ATS[] = "@ END-SONG @";

// A stream read the way DOS text mode reads it.
struct TextReader {
    FILE* file;
    bool ended;  // Ctrl-Z, end of file or a read error seen
};

// The standard line read with a buffer of size bytes: at most size - 1
// bytes, a line feed kept and ending the line. Returns the bytes stored; 0
// means nothing was read (end of file, Ctrl-Z, or a read error).
int read_line(TextReader& reader, char* buffer, int size) {
    int stored = 0;
    while (!reader.ended && stored < size - 1) {
        int c = std::getc(reader.file);
        if (c == EOF) {
            reader.ended = true;
            if (std::ferror(reader.file)) stored = 0;  // an error yields nothing
            break;
        }
        if (c == '\r') continue;
        if (c == CTRL_Z) {
            reader.ended = true;
            break;
        }
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[stored] = '\0';
    return stored;
}

// The C library's decimal conversion to a 32-bit long, with the wrap of the
// original 32-bit arithmetic made explicit: no overflow, no clamping.
uint32_t parse_stamp(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    uint32_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) value = value * 10u + static_cast<uint32_t>(*s - '0');
    return negative ? 0u - value : value;
}

void drop_last_byte(char* buffer) {
    size_t length = std::strlen(buffer);
    if (length > 0) buffer[length - 1] = '\0';
}

void drop_line_feed(char* buffer) {
    size_t length = std::strlen(buffer);
    if (length > 0 && buffer[length - 1] == '\n') buffer[length - 1] = '\0';
}

// Where a list's blocks come from: the fatal wrappers for the list a song
// plays with; plain far-heap calls for a trial, which notes the first block
// the heap refuses and asks for no more.
struct ListHeap {
    LyricList* list;
    bool trial = false;
    bool refused = false;
};

void* list_block(ListHeap& heap, void* block, uint16_t size) {
    if (!heap.trial) return block ? app_realloc_or_die(block, size) : app_alloc_or_die(size);
    void* got = heap.refused ? nullptr : farheap_realloc(block, size);
    heap.refused = heap.refused || !got;
    return got;
}

char** list_pointers(ListHeap& heap, char** array, int16_t count) {
    if (!heap.trial)
        return array ? app_realloc_pointers_or_die(array, count) : app_alloc_pointers_or_die(count);
    uint32_t bytes = static_cast<uint32_t>(count) * static_cast<uint32_t>(sizeof(char*));
    auto* got = static_cast<char**>(heap.refused ? nullptr : farheap_realloc(array, bytes));
    heap.refused = heap.refused || !got;
    return got;
}

char* heap_copy(ListHeap& heap, const char* text) {
    size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(list_block(heap, nullptr, static_cast<uint16_t>(length + 1)));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

// Stamp arrays: entries x 4 in 16 bits, which is what bounds a list.
uint16_t stamp_bytes(int16_t entries) { return static_cast<uint16_t>(entries * 4); }

// Makes room for one more line. False at the bound of 16-bit array sizes:
// the list then keeps the lines it has and reading stops (and when a
// trial's block is refused).
bool grow_if_full(ListHeap& heap, bool with_stamps) {
    LyricList& list = *heap.list;
    if (list.line_count < list.capacity) return true;
    if (list.capacity > LYRIC_MAX_LINES - LYRIC_GROW_STEP) return false;
    int16_t capacity = static_cast<int16_t>(list.capacity + LYRIC_GROW_STEP);
    char** lines = list_pointers(heap, list.lines, capacity);
    if (!lines) return false;
    list.lines = lines;
    if (with_stamps) {
        auto* stamps = static_cast<uint32_t*>(list_block(heap, list.stamps, stamp_bytes(capacity)));
        if (!stamps) return false;
        list.stamps = stamps;
    }
    list.capacity = capacity;
    return true;
}

void start_list(ListHeap& heap) {
    LyricList& list = *heap.list;
    list.line_count = 0;
    list.lines = list_pointers(heap, nullptr, LYRIC_GROW_STEP);
    list.capacity = list.lines ? LYRIC_GROW_STEP : 0;
}

void start_timed_list(ListHeap& heap) {
    start_list(heap);
    heap.list->stamps = static_cast<uint32_t*>(list_block(heap, nullptr, stamp_bytes(LYRIC_GROW_STEP)));
}

void finish_list(LyricList& list) {
    int16_t first = list.line_count < 7 ? list.line_count : int16_t{7};
    list.scroll_base = first;
    list.scroll_index = first;
    list.current = -1;
}

// The timed file's records into the list, two lines each.
void read_timed(ListHeap& heap, TextReader& reader) {
    LyricList& list = *heap.list;
    char stamp[STAMP_BUFFER];
    char text[TEXT_BUFFER];
    while (!heap.refused) {
        if (read_line(reader, stamp, STAMP_BUFFER) == 0) break;
        if (read_line(reader, text, TEXT_BUFFER) == 0) break;
        if (!grow_if_full(heap, true)) break;
        drop_last_byte(stamp);  // normally the line feed, but whatever it is
        list.stamps[list.line_count] = parse_stamp(stamp);
        drop_line_feed(text);
        char* copy = heap_copy(heap, text);
        if (!copy) break;
        list.lines[list.line_count] = copy;
        ++list.line_count;
    }
}

// Where the extension goes: the derived name is the first stem_length bytes
// of the module name, a dot when add_dot, then the extension.
struct NameCut {
    size_t stem_length;
    bool add_dot;
};

NameCut cut_name(const char* module_name) {
    size_t length = std::strlen(module_name);
    // A dot among the last three characters: cut after the one nearest the end.
    for (size_t back = 0; back <= 3 && back <= length; ++back) {
        size_t at = length - back;
        if (module_name[at] == '.') return {at + 1, false};
    }
    // Otherwise the last three characters give way to the extension; a name
    // too short for that keeps all it has and gets a dot.
    if (length < 3) return {length, true};
    return {length - 3, false};
}

// The derived file name, or the program ends when it does not fit.
void name_or_die(const char* module_name, const char* extension, char* out) {
    if (lyr_derive_name(module_name, extension, out)) return;
    NameCut cut = cut_name(module_name);
    app_fail("Cannot open %.*s%s%s !!\nPlease make sure that the file is in the current directory.\n",
             static_cast<int>(cut.stem_length), module_name, cut.add_dot ? "." : "", extension);
}

bool write_records(FILE* file) {
    for (int16_t i = 0; i < lyric_list.line_count; ++i) {
        // DOS text mode turns each "\n" into CR LF.
        if (std::fprintf(file, "%lu\r\n", static_cast<unsigned long>(lyric_list.stamps[i])) < 0)
            return false;
        if (std::fprintf(file, "%s\r\n", lyric_list.lines[i]) < 0) return false;
    }
    return true;
}

}  // namespace

bool lyr_is_end_marker(const char* line) {
    return std::strcmp(line, END_MARKER_BLOCKS) == 0 || std::strcmp(line, END_MARKER_ATS) == 0;
}

bool lyr_derive_name(const char* module_name, const char* extension, char* out) {
    if (std::strlen(module_name) >= NAME_BUFFER) return false;
    NameCut cut = cut_name(module_name);
    size_t total = cut.stem_length + (cut.add_dot ? 1 : 0) + 3;
    if (total >= NAME_BUFFER) return false;
    std::memcpy(out, module_name, cut.stem_length);
    char* p = out + cut.stem_length;
    if (cut.add_dot) *p++ = '.';
    std::memcpy(p, extension, 3);
    p[3] = '\0';
    return true;
}

void lyr_load_timed(const char* module_name) {
    ListHeap heap{&lyric_list};
    start_timed_list(heap);
    char name[NAME_BUFFER];
    name_or_die(module_name, "lyr", name);
    TextReader reader{app_open_or_die(name, "r"), false};
    read_timed(heap, reader);
    std::fclose(reader.file);
    finish_list(lyric_list);
}

LyricTrial lyr_try_load_timed(const char* module_name, LyricList* list) {
    *list = LyricList{};
    ListHeap heap{list, true};
    start_timed_list(heap);
    char name[NAME_BUFFER];
    FILE* file = heap.refused || !lyr_derive_name(module_name, "lyr", name) ? nullptr : std::fopen(name, "r");
    if (file) {
        TextReader reader{file, false};
        read_timed(heap, reader);
        std::fclose(file);
    }
    finish_list(*list);
    if (!heap.refused && file) return LYRIC_TRIAL_OK;
    lyr_free_list(list);
    return heap.refused ? LYRIC_TRIAL_NO_MEMORY : LYRIC_TRIAL_NO_FILE;
}

void lyr_load_raw(const char* module_name) {
    ListHeap heap{&lyric_list};
    start_list(heap);
    char name[NAME_BUFFER];
    name_or_die(module_name, "rly", name);
    TextReader reader{app_open_or_die(name, "r"), false};
    char text[TEXT_BUFFER];
    for (;;) {
        if (read_line(reader, text, TEXT_BUFFER) == 0) break;
        if (!grow_if_full(heap, false)) break;
        drop_line_feed(text);
        lyric_list.lines[lyric_list.line_count] = heap_copy(heap, text);
        ++lyric_list.line_count;
    }
    std::fclose(reader.file);
    finish_list(lyric_list);
}

// Written beside the timed file and renamed over it only when every byte is
// on disk, so a full disk or a failed write never costs the earlier file.
void lyr_save_timed(const char* module_name) {
    char name[NAME_BUFFER];
    name_or_die(module_name, "lyr", name);
    DurableResult result = durable_replace(name, write_records);
    if (result == DURABLE_CANNOT_CREATE) app_fail(OPEN_FAILED, name);
    if (result != DURABLE_OK) app_fail("Cannot write %s !!\n", name);
}

void lyr_free() { lyr_free_list(&lyric_list); }

void lyr_free_list(LyricList* list) {
    for (int16_t i = 0; i < list->line_count; ++i) farheap_free(list->lines[i]);
    farheap_free(list->lines);
    farheap_free(list->stamps);
}
