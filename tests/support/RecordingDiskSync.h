// A disk-sync seam that still flushes, and writes each flush into a list of steps that a test can
// share with what it watches happen next: "file <the bytes the file held then>", "folder <name>".
#pragma once

#include "foundation/DiskSync.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace relvano::testing {

class RecordingDiskSync : public foundation::DiskSync {
public:
    explicit RecordingDiskSync(QStringList& steps)
        : m_steps(steps) {}

    int flushFile(int descriptor) const override {
        QFile file(QStringLiteral("/proc/self/fd/") + QString::number(descriptor));
        m_steps.append(u"file " + QString::fromLatin1(file.open(QIODevice::ReadOnly) ? file.readAll() : "?"));
        return DiskSync::flushFile(descriptor);
    }
    int flushFolder(const QByteArray& folder) const override {
        m_steps.append(u"folder " + QFileInfo(QFile::decodeName(folder)).fileName());
        return DiskSync::flushFolder(folder);
    }

private:
    QStringList& m_steps;
};

} // namespace relvano::testing
