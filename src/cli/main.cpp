// kestrano-cli: the command-line front end. It lists an author's videos, downloads those a folder does
// not hold yet, and shows what a folder holds, on the same core as the window.

#include <unistd.h>

#include <iostream>

#include "cli/command_line.h"

int main(int argc, char** argv) { return kestrano::run_command_line(argc, argv); }
