#pragma once
// The desktop manager program and its icon, carried inside the wizard's executable. The spans
// refer to the bytes where the executable holds them: nothing is copied, and they stay valid for
// the life of the process.

#include <cstddef>
#include <span>

namespace payload {

// The desktop manager, a Windows x64 GUI program, exactly as built.
std::span<const std::byte> launcher_exe_data();
// The desktop manager's icon file, exactly as stored in payload/icon.ico.
std::span<const std::byte> icon_data();

}  // namespace payload
