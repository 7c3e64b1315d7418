#include "installer/services.hpp"
#include "installer/steps.hpp"

namespace installer {

StepResult put_runtime_on_path() {
    const std::string folder = platform::path_text(private_node_dir());
    const std::string current = platform::process_path();
    // A plain substring test, on purpose: any entry that holds the folder text counts.
    if (current.find(folder) != std::string::npos) return {};

    // A usable Node.js found already stays ahead of the private one.
    const std::string updated = node_version_ok() ? current + platform::PATH_LIST_SEPARATOR + folder
                                                  : folder + platform::PATH_LIST_SEPARATOR + current;
    // Setting the process PATH fails only when the system refuses the value; the later steps
    // then still find the private npm by its full path.
    (void)platform::set_process_path(updated);

    // The user's own entries stay exactly as stored; a failure here does not stop the install.
    if (const auto stored = platform::read_user_path()) {
        if (!stored->has_value() || (*stored)->empty()) {
            (void)platform::write_user_path(folder);
        } else if ((*stored)->find(folder) == std::string::npos) {
            (void)platform::write_user_path(**stored + platform::PATH_LIST_SEPARATOR + folder);
        }
    }
    return {};
}

}  // namespace installer
