// The web console's password as MainSet.ini keeps it: never the password, only
// "pbkdf2-sha256$<iterations>$<salt>$<hash>" (salt and hash in base64).
#pragma once

#include <QString>

namespace relvano::web {

inline constexpr int PasswordIterations = 100000;
inline constexpr int PasswordMinimumLength = 8;

// A fresh random salt each time.
QString hashPassword(const QString& password, int iterations = PasswordIterations);
// Whether the password gives the stored hash; false for a stored text that is no such hash.
bool verifyPassword(const QString& password, const QString& stored);
// Whether the stored text is a hash this program can check.
bool isPasswordHash(const QString& stored);

} // namespace relvano::web
