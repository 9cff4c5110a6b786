#include "IndexFile.h"

#include "foundation/AtomicFile.h"
#include "foundation/Foundation.h"

#include <QFile>
#include <QFileInfo>

namespace relvano::exports {

namespace {

bool readAll(const QString& path, QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

} // namespace

QString indexFileName(QStringView stem) {
    return u"\\TXT\\" + stem + u".ini";
}

IndexFile::IndexFile(const foundation::Foundation& foundation, QStringView stem)
    : m_path(foundation.folder.path(indexFileName(stem))) {
    // The run deletes every index file first, but a file already there is added to, as a write would.
    QByteArray bytes;
    if (QFileInfo::exists(m_path) && readAll(m_path, bytes))
        m_image = ProfileImage::fromBytes(bytes);
}

void IndexFile::writeEntries(const QString& indexKey, const QString& indexValue, const QString& codeKey,
                             const QString& codeValue) {
    m_image.write(IndexSection, indexKey, indexValue);
    m_image.write(CodeSection, codeKey, codeValue);
    m_changed = true;
}

void IndexFile::flush() {
    if (!m_changed)
        return;
    m_changed = false;
    const QFileInfo info(m_path);
    if (info.exists() && !info.isWritable())
        return;
    (void)foundation::writeFileAtomically(m_path, m_image.bytes());
}

IndexLookup::IndexLookup(const foundation::Foundation& foundation, QStringView stem)
    : m_foundation(foundation)
    , m_stem(stem.toString())
    , m_path(foundation.folder.path(indexFileName(stem))) {}

QString IndexLookup::indexOf(const QString& code) {
    if (!m_loaded) {
        QString value;
        if (!QFileInfo::exists(m_path))
            value = m_foundation.profile.GetFromINI(indexFileName(m_stem), CodeSection, code);
        QByteArray bytes;
        if (!QFileInfo::exists(m_path) || !readAll(m_path, bytes))
            return value; // still missing: the next lookup tries to create it again
        m_image = ProfileImage::fromBytes(bytes);
        m_loaded = true;
    }
    return m_image.value(CodeSection, code);
}

QString IndexLookup::fileName() const {
    return m_stem + u".ini";
}

} // namespace relvano::exports
