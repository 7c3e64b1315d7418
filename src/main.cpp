#include "lib/run.hpp"

// The wizard takes no options: the command line is ignored.
int main() { lib::run(); }
