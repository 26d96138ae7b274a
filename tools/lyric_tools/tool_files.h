// Whole-file reads, writes that never leave a half-written file, and the
// lyric tools' one-line failure messages.
#pragma once
#include <functional>
#include <string>
#include <vector>

// The name the messages start with ("cantovo-lrc"); set first thing in main.
void lyt_set_program(const char* name);
// Prints "<program>: <message>" on standard error and exits with 1; inside
// lyt_try it ends only that call instead.
[[noreturn]] void lyt_fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Runs body; when a lyt_fail ends it, returns false with the message
// (without the program's name) in message, printing nothing. A tool that
// works through several files uses it to make one file's failure that
// file's alone.
bool lyt_try(const std::function<void()>& body, std::string* message);
// A mistake on the command line: the message and a pointer to --help, exit 1.
[[noreturn]] void lyt_usage_error(const std::string& what);
// The words of the command line after the program's name, less the first,
// which is the command. -h or --help anywhere prints help and exits with
// 0; no command at all is a usage error.
std::vector<std::string> lyt_command_line(int argc, char** argv, const char* help,
                                          std::string* command);

// Prints "<program>: <message>" on standard error and goes on.
void lyt_warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The file's bytes; fails with a message naming it when it cannot be read.
std::string lyt_read_file(const std::string& name);

// Writes bytes to a new temporary file beside name and returns its name;
// fails (leaving nothing behind) when any byte cannot be written.
std::string lyt_write_temp(const std::string& name, const std::string& bytes);
// Puts a temporary file in the place of name; fails (removing it) if not.
void lyt_commit(const std::string& temp_name, const std::string& name);
// Removes a temporary file that will not be used.
void lyt_discard(const std::string& temp_name);

// Writes bytes whole to an open file and syncs them; false (errno set) if not.
bool lyt_write_synced(int fd, const std::string& bytes);
// Gives a file made private (by mkstemp) the usual permissions under umask.
void lyt_set_usual_mode(int fd);
// Syncs the folder holding name, which makes a rename there durable; a
// folder that cannot be synced is no reason to fail.
void lyt_sync_folder_of(const std::string& name);
// Runs body with a new private folder under TMPDIR as the current folder,
// then goes back and removes the folder with whatever body left there.
// SIGINT and SIGTERM wait until it is gone. False, with error set and body
// not run, when no such folder can be made.
bool lyt_in_scratch_folder(const std::function<void()>& body, std::string* error);
