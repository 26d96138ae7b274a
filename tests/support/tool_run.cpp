/*
 * Runs a program in a child process with its output sent to two files, waits for it, then reads
 * the files back into a ToolRun. No shell is involved, so arguments arrive exactly as given.
 */
#include "support/tool_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/test_machine.h"

ToolRun run_tool(const std::string& tool, const std::vector<std::string>& args) {
    std::vector<std::string> argv{build_path(tool)};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv);
}

ToolRun run_command(const std::vector<std::string>& argv) {
    const std::string out_name = "run.stdout", err_name = "run.stderr";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        // execvp takes writable pointers ended by a null, so the copies must outlive the pointer
        // list.
        std::vector<std::string> copies = argv;
        std::vector<char*> pointers;
        for (std::string& a : copies) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        execvp(pointers[0], pointers.data());
        // Reached only when execvp fails; _exit skips the exit handlers and buffered output
        // inherited from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out_name),
                read_file(err_name)};
    // Removed so that other_files does not list them as left by the tool.
    std::filesystem::remove(out_name);
    std::filesystem::remove(err_name);
    return run;
}

std::vector<std::string> other_files(const std::vector<std::string>& expected) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        std::string name = entry.path().filename().string();
        bool known = false;
        for (const std::string& e : expected) known = known || e == name;
        if (!known) found.push_back(name);
    }
    return found;
}
