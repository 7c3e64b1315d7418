/*
 * Step 5 makes sure the product folder exists, then writes the compiled-in environment template
 * there byte for byte, with no text built at run time.
 */
#include "installer/step_env_template.hpp"

#include <span>

#include "installer/services.hpp"
#include "installer/steps.hpp"
#include "platform/platform.hpp"

namespace installer {

StepResult write_env_template() {
    const Path dir = product_dir();
    if (auto created = create_folder(dir); !created) return created;
    const auto written =
        platform::write_file(dir / ENV_TEMPLATE_FILE, std::as_bytes(std::span(ENV_TEMPLATE_TEXT)));
    if (!written) return fail_with("写入失败: ", written.error());
    return {};
}

}  // namespace installer
