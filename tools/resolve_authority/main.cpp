// Resolves the program's capabilities against the permission manifests when the program is built,
// and writes the result as C++ source, so that nothing is resolved at run time.
//
//   stelvane_resolve_authority <generated .cpp> <capability .json>...

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app_config/manifests.hpp"
#include "resolve.hpp"

int main(int argc, char** argv) {
    // Two arguments are enough. With no capability files the loop below does nothing, and the
    // generated source comes from an authority with no grants.
    if (argc < 2) {
        std::cerr << "usage: stelvane_resolve_authority <generated .cpp> <capability .json>...\n";
        return 2;
    }
    std::vector<framework::Capability> capabilities;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // A file that fails to open leaves the stream failed, which this catches. An empty file
        // gets through here and is then rejected by the parser as not valid JSON.
        if (!in) {
            std::cerr << "stelvane_resolve_authority: cannot read " << argv[i] << '\n';
            return 1;
        }
        auto capability = resolve::parse_capability(text.str());
        if (!capability) {
            std::cerr << "stelvane_resolve_authority: " << argv[i] << ": " << capability.error()
                      << '\n';
            return 1;
        }
        capabilities.push_back(std::move(*capability));
    }
    auto authority = resolve::resolve_capabilities(capabilities, app_config::build_permission_manifests());
    // Any parse or resolution error returns before the output path is touched, so an existing
    // output file stays as it was.
    if (!authority) {
        std::cerr << "stelvane_resolve_authority: " << authority.error() << '\n';
        return 1;
    }

    const std::filesystem::path out = argv[1];
    // The source is written beside the output as "<out>.partial" and renamed only after a
    // successful flush. For example, "gen/authority.cpp" is written as
    // "gen/authority.cpp.partial", so a failed write never leaves a truncated file under the real
    // name.
    const std::filesystem::path partial = out.string() + ".partial";
    {
        std::ofstream stream(partial, std::ios::binary | std::ios::trunc);
        stream << resolve::generate_source(*authority);
        if (!stream.flush()) {
            std::cerr << "stelvane_resolve_authority: cannot write " << partial << '\n';
            return 1;
        }
    }
    std::filesystem::rename(partial, out);
    return 0;
}
