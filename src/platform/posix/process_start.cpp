#include "platform/platform.hpp"

namespace platform {

// Nothing to prepare: the dynamic loader here searches no folder the user's downloads reach.
void prepare_process() {}

}  // namespace platform
