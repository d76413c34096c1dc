/*
 * Hands main's arguments to the program's body unconverted and returns its exit code.
 */
#include "cli/entry.h"

int main(int argc, char* argv[]) { return vpdiag::cli::RunProgram(argc, argv); }
