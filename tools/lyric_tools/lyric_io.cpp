#include "lyric_io.h"

#include <cerrno>
#include <cstring>

#include "lyrics/lyric_files.h"
#include "platform/dos.h"
#include "platform/farheap.h"
#include "platform/headless/headless.h"
#include "tool_files.h"

namespace {

// Runs one of the player's readers, which end the program on failure.
void read_with(void (*reader)(const char*), const std::string& module_name,
               const std::string& file_name) {
    // A clear message for a missing or unreadable file before the reader
    // would end the program with the player's own.
    if (lyt_read_file(file_name).empty()) lyt_fail("%s is empty", file_name.c_str());
    // The tool is no DOS machine: any file the reader takes fits in memory.
    farheap_set_capacity(64u << 20);
    try {
        reader(module_name.c_str());
    } catch (const DosExit&) {
        // The reader's own message, such as running out of the player's memory.
        std::string why = headless_stdout().substr(0, headless_stdout().find('\n'));
        lyt_fail("cannot read %s: %s", file_name.c_str(), why.c_str());
    }
    if (lyric_list.line_count == 0) lyt_fail("%s holds no lyric line", file_name.c_str());
}

// Gives the list's memory back and leaves the machine's heap as it starts.
void release_list() {
    lyr_free();
    lyric_list = LyricList{};
    farheap_set_capacity(FARHEAP_DEFAULT_CAPACITY);
}

}  // namespace

std::string lyt_lyric_name(const std::string& module_name, const char* extension) {
    char name[128];
    if (!lyr_derive_name(module_name.c_str(), extension, name))
        lyt_fail("%s: module name too long for its lyric files", module_name.c_str());
    return name;
}

std::vector<LytRecord> lyt_load_timed(const std::string& module_name) {
    read_with(&lyr_load_timed, module_name, lyt_lyric_name(module_name, "lyr"));
    std::vector<LytRecord> records;
    for (int16_t i = 0; i < lyric_list.line_count; ++i)
        records.push_back({lyric_list.stamps[i], lyric_list.lines[i]});
    release_list();
    return records;
}

std::vector<std::string> lyt_load_untimed(const std::string& module_name) {
    read_with(&lyr_load_raw, module_name, lyt_lyric_name(module_name, "rly"));
    std::vector<std::string> lines(lyric_list.lines, lyric_list.lines + lyric_list.line_count);
    // The untimed reader leaves the stamps alone; there are none to give back.
    lyric_list.stamps = nullptr;
    release_list();
    return lines;
}

namespace {

// The records through the player's writer; false, with the writer's errno
// (0 when it set none), when it failed.
bool write_timed(const std::string& module_name, const std::vector<LytRecord>& records,
                 int* error) {
    std::vector<std::string> texts;
    std::vector<char*> lines;
    std::vector<uint32_t> stamps;
    for (const LytRecord& record : records) {
        texts.push_back(record.text);
        stamps.push_back(record.stamp);
    }
    for (std::string& text : texts) lines.push_back(text.data());
    lyric_list.lines = lines.data();
    lyric_list.stamps = stamps.data();
    lyric_list.line_count = static_cast<int16_t>(records.size());
    lyric_list.capacity = lyric_list.line_count;
    errno = 0;
    bool ok = true;
    try {
        lyr_save_timed(module_name.c_str());
    } catch (const DosExit&) {
        *error = errno;
        ok = false;
    }
    lyric_list = LyricList{};
    return ok;
}

}  // namespace

void lyt_save_timed(const std::string& module_name, const std::vector<LytRecord>& records,
                    const std::function<void()>& on_failure) {
    std::string timed_name = lyt_lyric_name(module_name, "lyr");
    int error = 0;
    if (write_timed(module_name, records, &error)) return;
    if (on_failure) on_failure();
    if (error) lyt_fail("cannot write %s: %s", timed_name.c_str(), std::strerror(error));
    lyt_fail("cannot write %s", timed_name.c_str());
}

bool lyt_timed_file_bytes(const std::vector<LytRecord>& records, std::string* bytes,
                          std::string* error) {
    bool written = false;
    int why = 0;
    bool scratch = lyt_in_scratch_folder(
        [&] {
            if (!write_timed("song.mod", records, &why)) return;
            *bytes = lyt_read_file("song.lyr");
            written = true;
        },
        error);
    if (scratch && !written)
        *error = std::string("cannot write the timed lyrics: ") + std::strerror(why ? why : EIO);
    return written;
}

void lyt_save_both(const std::string& module_name, const std::vector<LytRecord>& records,
                   const std::function<void()>& on_failure) {
    std::string untimed_name = lyt_lyric_name(module_name, "rly");
    std::string untimed;
    for (const LytRecord& record : records) untimed += record.text + "\r\n";
    std::string untimed_temp = lyt_write_temp(untimed_name, untimed);
    lyt_save_timed(module_name, records, [&] {
        lyt_discard(untimed_temp);
        if (on_failure) on_failure();
    });
    lyt_commit(untimed_temp, untimed_name);
}
