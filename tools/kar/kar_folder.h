// A folder of songs written as a database. A lock file in the folder,
// held from choosing a song's names to its catalogue line, keeps two runs
// from taking one name or losing each other's lines. Each song is one
// change: its files are written whole in a work folder inside the folder,
// a journal says what goes where, the old files of a song it replaces are
// moved aside, the new ones put in place, and the catalogue goes in last,
// which is the moment the change is made. A failure, Ctrl-C or SIGTERM
// before it puts the folder back as it was; a run killed outright leaves
// the journal, and the next run to take the lock finishes or undoes the
// change from it.
#pragma once
#include <string>
#include <vector>

struct KarFolder {
    std::string path;
    int lock = -1;               // the lock file, open while the lock is held
    std::vector<std::string> made;  // folders this run made, outermost first
};

// A new file of a change: its name in the folder and its bytes. A file
// that replaces moves the folder's files of its name (in any case) aside;
// one that does not is only ever added where the name is free.
struct KarNewFile {
    std::string name;
    std::string bytes;
    bool replaces = true;
};

// One song's change: its new files (written in this order) and the
// catalogue's new bytes.
struct KarChange {
    std::vector<KarNewFile> files;
    std::string catalogue;
};

enum class KarCommit { DONE, FAILED, INTERRUPTED };

// The run is in the folder from kar_folder_make or kar_folder_lock to
// kar_folder_leave, whatever fails between them.

// Makes the folder and any missing parents (remembered in made); false
// with error set when it cannot.
bool kar_folder_make(KarFolder& folder, std::string* error);
// Removes the folders this run made, where they are empty, and forgets them.
void kar_folder_unmake(KarFolder& folder);

// Takes the folder's lock, waiting (and saying so, once a run) while
// another run holds it, then settles any change an earlier run left half
// made. False with error set when the lock cannot be taken, the change not
// settled, or a signal came ("interrupted").
bool kar_folder_lock(KarFolder& folder, std::string* error);
void kar_folder_unlock(KarFolder& folder);
// Lets go of the lock and, with unmake, of the folders this run made: the
// run is out of the folder.
void kar_folder_leave(KarFolder& folder, bool unmake);

// The catalogue's bytes, "" when there is none.
std::string kar_folder_catalogue(const KarFolder& folder);
// The names of the files in the folder.
std::vector<std::string> kar_folder_names(const KarFolder& folder);

// Makes the change, the lock held. FAILED (error set) and INTERRUPTED
// leave the folder as it was.
KarCommit kar_folder_commit(KarFolder& folder, const KarChange& change, std::string* error);

// From now on SIGINT and SIGTERM wait while the run is in the folder, for
// the change under way to be undone (a wait for another run's lock ends);
// at any other moment they end the run at once, which leaves nothing of it.
void kar_folder_catch_signals();
// Whether such a signal came while the run was in the folder; the caller
// then ends the run with kar_folder_die once it has left it.
bool kar_folder_interrupted();
[[noreturn]] void kar_folder_die();
