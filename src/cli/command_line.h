#pragma once
// The arguments of kestrano-cli (CLI11): commands, options, help texts, and the exit status of a run.

namespace kestrano {

int run_command_line(int argc, char** argv);

}  // namespace kestrano
