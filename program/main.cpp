/*
 * Calls the program's main routine, runs the exit handlers, then returns its exit code.
 */
#include "app/app.h"

int main(int argc, char** argv) {
    int code = KestrovarMain(argc, argv);
    RunExitHandlers();
    return code;
}
