// Cantovo.SCO and Cantovo.LAT.
#include "sing/sing_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "storage/durable_file.h"

namespace {

std::string field(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return out;
}

std::string reason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The whole buffer, however the kernel splits the write.
bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Whether the file ends inside a line (a crash while it was written): the
// next line then starts on a line of its own.
bool ends_mid_line(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size == 0) return false;
    char last = '\n';
    return pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
}

}  // namespace

std::string sing_now_text() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

std::string sing_score_text(const SingScoreLine& line) {
    return field(line.when) + "\t" + field(line.title) + "\t" + field(line.singer) + "\t" +
           std::to_string(line.score) + "\t" + std::to_string(line.hit) + "/" + std::to_string(line.total) +
           "\t" + field(line.level) + "\r\n";
}

bool sing_append_score(const char* path, const std::string& text, std::string* error) {
    int fd = open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = reason("cannot open");
        return false;
    }
    std::string whole = ends_mid_line(fd) ? "\r\n" + text : text;
    struct stat before;
    bool sized = fstat(fd, &before) == 0;
    bool ok = write_all(fd, whole.data(), whole.size());
    if (!ok) {
        *error = reason("cannot write");
        // What did get written is no line: take it back.
        if (sized && ftruncate(fd, before.st_size) != 0) *error += " (a part of the line is left)";
    } else if (fsync(fd) != 0) {
        *error = reason("cannot write");
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        *error = reason("cannot write");
        ok = false;
    }
    return ok;
}

bool sing_read_round_trip(const char* path, int* ms) {
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[32] = {0};
    bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read) return false;
    char* end = nullptr;
    long value = std::strtol(line, &end, 10);
    if (end == line || (*end != '\r' && *end != '\n' && *end != '\0')) return false;
    if (value < 0 || value > SING_ROUND_TRIP_MAX_MS) return false;
    *ms = static_cast<int>(value);
    return true;
}

bool sing_write_round_trip(const char* path, int ms, std::string* error) {
    DurableResult done = durable_replace(path, [ms](FILE* f) { return std::fprintf(f, "%d\r\n", ms) > 0; });
    if (done == DURABLE_OK) return true;
    *error = reason("cannot write");
    return false;
}
