#include "storage/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// Makes a rename durable; a folder that cannot be synced is no reason to fail.
void sync_folder_of(const std::string& name) {
    size_t slash = name.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

DurableResult give_up(FILE* file, const std::string& temp_name) {
    if (file) std::fclose(file);
    std::remove(temp_name.c_str());
    return DURABLE_CANNOT_WRITE;
}

}  // namespace

DurableResult durable_replace(const char* name, const std::function<bool(FILE*)>& write) {
    std::string temp_name = std::string(name) + ".XXXXXX";
    int fd = mkstemp(temp_name.data());
    if (fd < 0) return DURABLE_CANNOT_CREATE;
    // mkstemp makes the file private; the new file takes the permissions of
    // the one it replaces, or the usual ones for a file made afresh.
    struct stat old_file;
    if (stat(name, &old_file) == 0 && S_ISREG(old_file.st_mode)) {
        fchmod(fd, old_file.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        std::remove(temp_name.c_str());
        return DURABLE_CANNOT_CREATE;
    }
    if (!write(file) || std::fflush(file) != 0 || fsync(fileno(file)) != 0)
        return give_up(file, temp_name);
    if (std::fclose(file) != 0) return give_up(nullptr, temp_name);
    if (std::rename(temp_name.c_str(), name) != 0) return give_up(nullptr, temp_name);
    sync_folder_of(name);
    return DURABLE_OK;
}
