#pragma once
// The framework's error dialog on Windows, for failures the user must see because the window
// cannot show them: titled "Error", with an OK button, modal until dismissed.

#include <string_view>

namespace framework::windows {

void show_error_dialog(std::string_view text);

}  // namespace framework::windows
