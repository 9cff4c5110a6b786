// Reading a file whole, for the small files the system keeps its settings and indexes in.
#pragma once

#include <QByteArray>
#include <QString>

namespace relvano::foundation {

// All bytes of the file at path; false (bytes untouched) when it cannot be opened for reading.
bool readWholeFile(const QString& path, QByteArray& bytes);

} // namespace relvano::foundation
