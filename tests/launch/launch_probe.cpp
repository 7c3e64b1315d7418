// Runs the launch command the way the page's launch button does, as a process of its own, so that
// a test can watch it end.
#include "commands/launch.hpp"

int main() { commands::launch_main_program(); }
