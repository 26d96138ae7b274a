#include "kar_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "kar_fault.h"
#include "tool_files.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* LOCK_FILE = ".cantovo-kar.lock";
constexpr const char* WORK_FOLDER = ".cantovo-kar";
constexpr const char* CATALOGUE = "Cantovo.CAT";
constexpr const char* JOURNAL_START = "cantovo-kar change";
constexpr int MOST_LINKS = 40;
// How often a run that waits for another's lock tries it again. It waits
// in steps, not in one blocking flock, so that a signal (only noted in the
// folder) ends the wait: a handler may run only once flock returns, as
// under ThreadSanitizer, which defers signals in the calls it does not wrap.
constexpr std::chrono::milliseconds LOCK_RETRY{10};

// Set while the run is in the folder, from making it or opening its lock
// file to letting go of both: a signal then only notes itself, and the
// change under way is undone, the lock file and the folders the run made
// removed, before the run ends by it.
volatile sig_atomic_t in_folder = 0;
volatile sig_atomic_t caught_signal = 0;
// A run says once that it waits, however often it waits.
bool said_waiting = false;

void on_signal(int sig) {
    if (in_folder) {
        caught_signal = sig;
        return;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

std::string why(int error) { return std::strerror(error); }

struct Paths {
    std::string folder, work, fresh, old, journal;
};

Paths paths_of(const std::string& folder) {
    Paths p;
    p.folder = folder;
    p.work = folder + "/" + WORK_FOLDER;
    p.fresh = p.work + "/new";
    p.old = p.work + "/old";
    p.journal = p.work + "/journal";
    return p;
}

// The file a catalogue that is a symbolic link stands for: written through
// the links, so the link stays and its target gets the lines.
std::string catalogue_target(const std::string& folder) {
    fs::path target = fs::path(folder) / CATALOGUE;
    std::error_code ec;
    for (int i = 0; i < MOST_LINKS && fs::is_symlink(target, ec); ++i) {
        fs::path link = fs::read_symlink(target, ec);
        if (ec) break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target.string();
}

// The catalogue's new bytes wait beside the file they replace, so that
// putting them there is one rename on one file system.
std::string catalogue_temp(const std::string& target) {
    fs::path t(target);
    return (t.parent_path() / ("." + t.filename().string() + ".new")).string();
}

// What the journal holds: every new file by name, and where the catalogue
// waits and goes.
struct Journal {
    std::vector<std::string> files;
    std::string catalogue_temp, catalogue_target;
};

std::string journal_text(const Journal& j) {
    std::string text = std::string(JOURNAL_START) + "\n";
    text += "catalogue " + j.catalogue_temp + "\n";
    text += "target " + j.catalogue_target + "\n";
    for (const std::string& name : j.files) text += "file " + name + "\n";
    return text + "end\n";
}

// False for a journal cut short: its change never reached the folder.
bool read_journal(const std::string& path, Journal* j) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || line != JOURNAL_START) return false;
    while (std::getline(in, line)) {
        if (line == "end") return !j->catalogue_temp.empty() && !j->catalogue_target.empty();
        size_t space = line.find(' ');
        if (space == std::string::npos) return false;
        std::string key = line.substr(0, space), value = line.substr(space + 1);
        if (key == "catalogue") j->catalogue_temp = value;
        else if (key == "target") j->catalogue_target = value;
        else if (key == "file") j->files.push_back(value);
        else return false;
    }
    return false;
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Puts the folder as the change in its work folder leaves it: made when
// the catalogue has gone in, else as it was before, the old files back.
// The work folder stays when something cannot be put back, for the next
// run to try again.
bool settle(const std::string& folder, std::string* error) {
    Paths p = paths_of(folder);
    if (!exists(p.work)) return true;
    Journal j;
    if (read_journal(p.journal, &j) && exists(j.catalogue_temp)) {
        for (const std::string& name : j.files)
            if (!exists(p.fresh + "/" + name)) unlink((folder + "/" + name).c_str());
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(p.old, ec)) {
            std::string name = entry.path().filename().string();
            if (std::rename(entry.path().c_str(), (folder + "/" + name).c_str()) != 0) {
                *error = "cannot put back " + folder + "/" + name + " from " + p.old + ": " +
                         why(errno);
                return false;
            }
        }
        unlink(j.catalogue_temp.c_str());
    }
    std::error_code ec;
    fs::remove_all(p.work, ec);
    lyt_sync_folder_of(p.work);
    return true;
}

// A file written whole and synced; false with error set when not.
bool write_file(const std::string& path, const std::string& bytes, mode_t mode,
                std::string* error) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot write " + path + ": " + why(errno);
        return false;
    }
    fchmod(fd, mode);
    bool ok;
    int fault = kar_fault("write");
    if (caught_signal) fault = EINTR;
    if (fault) {
        // As a full disk does it: part of the file, then the error.
        ok = lyt_write_synced(fd, bytes.substr(0, bytes.size() / 2)) && false;
        errno = fault;
    } else {
        ok = lyt_write_synced(fd, bytes);
    }
    int failure = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (!ok) *error = "cannot write " + path + ": " + why(failure);
    return ok;
}

bool move(const char* op, const std::string& from, const std::string& to, std::string* error) {
    int fault = kar_fault(op);
    if (caught_signal) fault = EINTR;
    if (fault == 0 && std::rename(from.c_str(), to.c_str()) == 0) return true;
    *error = "cannot move " + from + " to " + to + ": " + why(fault ? fault : errno);
    return false;
}

mode_t usual_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The folder's files whose names are name but for case: a song replaced
// under its own name may have been written in capitals.
std::vector<std::string> same_names(const std::string& folder, const std::string& name) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string n = entry.path().filename().string();
        if (lower(n) == lower(name)) found.push_back(n);
    }
    return found;
}

// The files a new one takes the place of; false with error set when one of
// them is no file (a folder of that name is not moved aside).
bool old_files(const std::string& folder, const KarNewFile& file, std::vector<std::string>* old,
               std::string* error) {
    old->clear();
    std::vector<std::string> names = same_names(folder, file.name);
    for (const std::string& name : names) {
        struct stat st;
        std::string path = folder + "/" + name;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            *error = "cannot write " + folder + "/" + file.name + ": " + why(EISDIR);
            return false;
        }
        if (file.replaces) old->push_back(name);
    }
    return true;
}

// The change's steps; false (error set) at the first that fails or after a
// signal came.
bool make_change(const Paths& p, const KarChange& change, std::string* error) {
    auto go_on = [&] {
        if (caught_signal) *error = "interrupted";
        return !caught_signal;
    };
    std::vector<std::string> old;
    for (const KarNewFile& file : change.files)
        if (!old_files(p.folder, file, &old, error)) return false;
    for (const std::string& dir : {p.work, p.fresh, p.old})
        if (mkdir(dir.c_str(), 0700) != 0) {
            *error = "cannot make " + dir + ": " + why(errno);
            return false;
        }
    mode_t mode = usual_mode();
    Journal j;
    for (const KarNewFile& file : change.files) {
        if (!write_file(p.fresh + "/" + file.name, file.bytes, mode, error) || !go_on())
            return false;
        j.files.push_back(file.name);
    }
    j.catalogue_target = catalogue_target(p.folder);
    j.catalogue_temp = catalogue_temp(j.catalogue_target);
    if (j.catalogue_target.find('\n') != std::string::npos) {
        *error = "the catalogue's link leads to a name with a line break";
        return false;
    }
    if (!write_file(p.journal, journal_text(j), 0600, error) || !go_on()) return false;
    lyt_sync_folder_of(p.journal);
    struct stat old_catalogue;
    mode_t catalogue_mode = stat(j.catalogue_target.c_str(), &old_catalogue) == 0
                                ? old_catalogue.st_mode & 07777
                                : mode;
    if (!write_file(j.catalogue_temp, change.catalogue, catalogue_mode, error) || !go_on())
        return false;
    for (const KarNewFile& file : change.files) {
        if (!old_files(p.folder, file, &old, error)) return false;
        for (const std::string& name : old)
            if (!move("aside", p.folder + "/" + name, p.old + "/" + name, error) || !go_on())
                return false;
        if (!move("rename", p.fresh + "/" + file.name, p.folder + "/" + file.name, error) ||
            !go_on())
            return false;
    }
    lyt_sync_folder_of(p.folder + "/" + CATALOGUE);
    if (!move("rename", j.catalogue_temp, j.catalogue_target, error)) return false;
    lyt_sync_folder_of(j.catalogue_target);
    return true;
}

// Takes the lock on the lock file fd, waiting while another run holds it;
// false with error set when it is not taken or a signal came meanwhile.
bool take_lock(int fd, const std::string& folder, const std::string& path, std::string* error) {
    int failure = kar_fault("lock");
    while (failure == 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        failure = errno;
        if (failure != EWOULDBLOCK) break;
        failure = 0;
        if (!said_waiting)
            lyt_warn("waiting for another cantovo-kar to finish writing into %s", folder.c_str());
        said_waiting = true;
        if (caught_signal) {
            *error = "interrupted";
            return false;
        }
        std::this_thread::sleep_for(LOCK_RETRY);
    }
    if (failure == 0) return true;
    *error = "cannot lock " + path + ": " + why(failure);
    return false;
}

}  // namespace

bool kar_folder_make(KarFolder& folder, std::string* error) {
    in_folder = 1;
    std::error_code ec;
    if (fs::is_directory(folder.path, ec)) return true;
    std::vector<fs::path> missing;
    for (fs::path p = folder.path; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.insert(missing.begin(), p);
        if (p == p.parent_path()) break;
    }
    for (const fs::path& p : missing) {
        int fault = kar_fault("folder");
        if (fault == 0 && mkdir(p.c_str(), 0777) == 0) {
            folder.made.push_back(p.string());
        } else if (fault != 0 || errno != EEXIST) {
            *error = "cannot make " + folder.path + ": " + why(fault ? fault : errno);
            kar_folder_unmake(folder);
            return false;
        }
    }
    if (!fs::is_directory(folder.path, ec)) {
        *error = folder.path + " is not a folder";
        return false;
    }
    return true;
}

void kar_folder_unmake(KarFolder& folder) {
    for (auto p = folder.made.rbegin(); p != folder.made.rend(); ++p) rmdir(p->c_str());
    folder.made.clear();
}

bool kar_folder_lock(KarFolder& folder, std::string* error) {
    in_folder = 1;
    std::string path = folder.path + "/" + LOCK_FILE;
    while (folder.lock < 0) {
        if (caught_signal) {
            *error = "interrupted";
            return false;
        }
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            *error = "cannot write into " + folder.path + ": " + why(errno);
            return false;
        }
        if (!take_lock(fd, folder.path, path, error)) {
            close(fd);
            return false;
        }
        // The run before may have removed the file as it let go: the lock
        // counts only on the file that is there.
        struct stat held, there;
        if (fstat(fd, &held) == 0 && stat(path.c_str(), &there) == 0 &&
            held.st_dev == there.st_dev && held.st_ino == there.st_ino)
            folder.lock = fd;
        else
            close(fd);
    }
    if (caught_signal) {
        *error = "interrupted";
    } else if (settle(folder.path, error)) {
        return true;
    } else {
        *error = "a change an earlier run left half made cannot be undone: " + *error;
    }
    kar_folder_unlock(folder);
    return false;
}

void kar_folder_unlock(KarFolder& folder) {
    if (folder.lock < 0) return;
    unlink((folder.path + "/" + LOCK_FILE).c_str());
    close(folder.lock);
    folder.lock = -1;
}

void kar_folder_leave(KarFolder& folder, bool unmake) {
    kar_folder_unlock(folder);
    if (unmake) kar_folder_unmake(folder);
    in_folder = 0;
}

bool kar_folder_interrupted() { return caught_signal != 0; }

std::string kar_folder_catalogue(const KarFolder& folder) {
    std::string path = folder.path + "/" + CATALOGUE;
    std::error_code ec;
    return fs::exists(path, ec) ? lyt_read_file(path) : "";
}

std::vector<std::string> kar_folder_names(const KarFolder& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder.path, ec))
        names.push_back(entry.path().filename().string());
    return names;
}

KarCommit kar_folder_commit(KarFolder& folder, const KarChange& change, std::string* error) {
    Paths p = paths_of(folder.path);
    bool made = make_change(p, change, error);
    std::string undo_error;
    if (!made && !settle(folder.path, &undo_error)) *error += "; " + undo_error;
    if (made) {
        std::error_code ec;
        fs::remove_all(p.work, ec);
        lyt_sync_folder_of(p.work);
        return KarCommit::DONE;
    }
    return caught_signal ? KarCommit::INTERRUPTED : KarCommit::FAILED;
}

void kar_folder_catch_signals() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void kar_folder_die() {
    int sig = caught_signal ? caught_signal : SIGINT;
    signal(sig, SIG_DFL);
    raise(sig);
    _exit(128 + sig);
}
