// Runs one of the built command-line tools as the user runs it, in the
// current folder, and keeps what it printed.
#pragma once
#include <string>
#include <vector>

struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

// The tool (a name in the build folder) with these arguments; code -1 when
// it did not exit normally.
ToolRun run_tool(const std::string& tool, const std::vector<std::string>& args);
// Any program (found on PATH when argv[0] has no slash) with its arguments,
// the same way.
ToolRun run_command(const std::vector<std::string>& argv);

// Names in the current folder other than the ones given: what a run left
// behind.
std::vector<std::string> other_files(const std::vector<std::string>& expected);
