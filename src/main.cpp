#include "lib/run.hpp"
#include "platform/platform.hpp"

// The wizard takes no options: the command line is ignored.
int main() {
    platform::prepare_process();
    lib::run();
}
