// `relvano --set-password`: the web console's password, stored in MainSet.ini only as its hash.
#pragma once

#include <QString>
#include <cstdio>

namespace relvano::foundation {
class AppFolder;
}

namespace relvano::web {

// Reads the password from input (twice, without echo, when it is a terminal; once otherwise),
// writes [Web] PasswordHash into MainSet.ini keeping every other line, and says so on output.
// 0; 1 with the reason on errors for a short or mismatched password or a file that cannot be
// written.
int setPassword(const foundation::AppFolder& folder, std::FILE* input, std::FILE* output, std::FILE* errors);

} // namespace relvano::web
