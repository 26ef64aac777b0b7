// The statistics program.
#include "ProgramStart.h"
#include "usTomiraSnPM.h"

// Starts the program with its title and a callback that shows the statistics windows.
int main(int argc, char** argv) {
    return RunStmxProgram(argc, argv, "sTOMIRA/eTOMIRA SnPM", [] { CreateStatisticsWindows()->show(); });
}
