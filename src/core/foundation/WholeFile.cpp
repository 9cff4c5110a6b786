/*
 * Reads a file into one byte array; the QFile closes itself when the function returns.
 */
#include "WholeFile.h"

#include <QFile>

namespace relvano::foundation {

bool readWholeFile(const QString& path, QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

} // namespace relvano::foundation
