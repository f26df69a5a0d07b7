#pragma once

#include <string>

// The built Corvinel.exe, as this test program names it. The build gives its
// path on the build machine; under Wine a path from the root lies on the
// drive of this program, which is in the same build folder.
std::string builtProgramPath();
