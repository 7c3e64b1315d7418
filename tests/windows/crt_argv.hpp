#pragma once
// The process's command line split by the universal C runtime, as node.exe and other programs
// behind command scripts see it: unlike CommandLineToArgvW, it reads two quotes inside a quoted
// item as one literal quote and stays inside the quotes.

#include <string>
#include <vector>

namespace wintest {

std::vector<std::wstring> crt_argv();

}  // namespace wintest
