/*
 * Gives the command-line tools their file access and a single way to fail. Helpers report trouble
 * through lyt_fail, which either ends the process or, while the shared count of running lyt_try
 * calls is above zero, throws to the innermost of them. A file is replaced in two steps:
 * lyt_write_temp makes a complete, synced copy, then lyt_commit renames it into place or
 * lyt_discard drops it. The program name, the try count, the current folder and the umask belong
 * to the whole process, so these calls are not meant for several threads at once.
 */
#include "tool_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

namespace {

const char* program = "cantovo";
// How many lyt_try calls are running: a failure then unwinds to the
// innermost instead of ending the program.
int tries = 0;

// Not derived from std::exception, so a handler for that type inside a body does not swallow it.
struct TriedFailure {
    std::string message;
};

void vprint(const char* fmt, va_list ap) {
    // Flushing first keeps earlier output ahead of the message when both streams go to the same
    // place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: ", program);
    std::vfprintf(stderr, fmt, ap);
    std::fputc('\n', stderr);
}

// One write may take only part of the bytes, so the loop goes on from done. An interrupted call is
// repeated, and a result of zero counts as failure rather than looping forever.
bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void lyt_sync_folder_of(const std::string& name) {
    // "a/b.lyr" gives "a", "/b.lyr" gives "/" and a bare "b.lyr" gives ".".
    size_t slash = name.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : name.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool lyt_write_synced(int fd, const std::string& bytes) {
    return write_all(fd, bytes) && fsync(fd) == 0;
}

void lyt_set_usual_mode(int fd) {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

bool lyt_in_scratch_folder(const std::function<void()>& body, std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/cantovo-scratch-XXXXXX";
    // Ctrl-C waits the moment it takes, so that no scratch folder outlives a run.
    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, &before);
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The way back is opened before anything is made, and mkdtemp fills in the folder's real name
    // in place.
    bool made = here >= 0 && mkdtemp(folder.data()) && chdir(folder.c_str()) == 0;
    if (!made) *error = "cannot make a scratch folder: " + std::string(std::strerror(errno));
    // A failure inside body (lyt_fail within lyt_try) goes on once the
    // folder is gone and the signals are let through.
    std::exception_ptr failure;
    if (made) {
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (here >= 0) {
        // Going back must come before the removal: with a relative TMPDIR the folder's name only
        // resolves from the starting folder.
        if (fchdir(here) != 0) lyt_fail("cannot return to the folder it started in");
        close(here);
    }
    std::error_code ec;
    if (made) std::filesystem::remove_all(folder, ec);
    // A signal that arrived meanwhile is delivered here, after the removal. Restoring the old mask
    // leaves blocked what the caller had blocked.
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (failure) std::rethrow_exception(failure);
    return made;
}

void lyt_usage_error(const std::string& what) {
    lyt_fail("%s (try '%s --help')", what.c_str(), program);
}

std::vector<std::string> lyt_command_line(int argc, char** argv, const char* help,
                                          std::string* command) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "-h" || arg == "--help") {
            std::fputs(help, stdout);
            std::exit(0);
        }
    }
    if (args.empty()) lyt_usage_error("no command given");
    *command = args[0];
    args.erase(args.begin());
    return args;
}

void lyt_set_program(const char* name) {
    // Only the pointer is kept, so the string must outlive later messages.
    program = name;
}

// Never returns, and std::exit does not run the destructors of the callers' locals, so callers
// close or unlink what they hold before calling.
void lyt_fail(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    if (tries > 0) {
        va_list copy;
        // Measuring the length uses up an argument list, so it works on a copy and ap remains for
        // the real formatting.
        va_copy(copy, ap);
        int length = std::vsnprintf(nullptr, 0, fmt, copy);
        va_end(copy);
        std::string message(length > 0 ? size_t(length) : 0, '\0');
        std::vsnprintf(message.data(), message.size() + 1, fmt, ap);
        va_end(ap);
        throw TriedFailure{message};
    }
    vprint(fmt, ap);
    va_end(ap);
    std::exit(1);
}

bool lyt_try(const std::function<void()>& body, std::string* message) {
    ++tries;
    try {
        body();
    } catch (const TriedFailure& failure) {
        --tries;
        *message = failure.message;
        return false;
    } catch (...) {
        // Other exceptions pass through, but the count must still drop, or a later lyt_fail would
        // throw with nobody to catch it.
        --tries;
        throw;
    }
    --tries;
    return true;
}

void lyt_warn(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprint(fmt, ap);
    va_end(ap);
}

std::string lyt_read_file(const std::string& name) {
    FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) lyt_fail("cannot read %s: %s", name.c_str(), std::strerror(errno));
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    if (std::ferror(file)) {
        // errno is saved because fclose may change it before the message is built.
        int error = errno;
        std::fclose(file);
        lyt_fail("cannot read %s: %s", name.c_str(), std::strerror(error));
    }
    std::fclose(file);
    return bytes;
}

std::string lyt_write_temp(const std::string& name, const std::string& bytes) {
    // Being in the same folder as name keeps the later rename within one file system.
    std::string temp = name + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) lyt_fail("cannot write %s: %s", name.c_str(), std::strerror(errno));
    // mkstemp makes the file private; a lyric file gets the usual permissions.
    lyt_set_usual_mode(fd);
    bool ok = lyt_write_synced(fd, bytes);
    int error = errno;
    // A failed close counts as a failed write, but does not replace an earlier error.
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        lyt_fail("cannot write %s: %s", name.c_str(), std::strerror(error));
    }
    return temp;
}

void lyt_commit(const std::string& temp_name, const std::string& name) {
    if (std::rename(temp_name.c_str(), name.c_str()) != 0) {
        int error = errno;
        unlink(temp_name.c_str());
        lyt_fail("cannot write %s: %s", name.c_str(), std::strerror(error));
    }
    lyt_sync_folder_of(name);
}

void lyt_discard(const std::string& temp_name) {
    unlink(temp_name.c_str());
}
