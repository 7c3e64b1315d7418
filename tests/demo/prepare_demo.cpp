// Prepares the simulated Windows tools for a demonstration run or an end-to-end test: the tools
// under their Windows names in <state>/bin, and the Node.js release served from a fixture.
// Usage: prepare_demo <state folder>; prints the folder to put first on PATH.
#include <cstdio>

#include "support/fake_tools.hpp"
#include "support/node_fixture.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: prepare_demo <state folder>\n");
        return 2;
    }
    const test_support::fs::path state = argv[1];
    const test_support::FakeTools tools(state);
    const auto fixture = test_support::make_node_fixture(state / "fixture");
    tools.serve(test_support::NODE_ARCHIVE_URL, fixture.archive);
    tools.serve(test_support::NODE_CHECKSUMS_URL, fixture.checksums);
    std::printf("%s\n", (state / "bin").c_str());
    return 0;
}
