#pragma once
// What the seven install steps share: the folders and files of the install, where npm is found,
// the test for a usable Node.js, and how child output and failures become texts.

#include "installer/child_output.hpp"
#include "installer/node_version.hpp"
#include "installer/paths.hpp"
