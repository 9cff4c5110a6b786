/*
 * Writes and reads the index files that link the exported tables. IndexFile collects entries in
 * memory and stores them on flush; IndexLookup loads the CODE section on first use and answers
 * from memory afterwards.
 */
#include "IndexFile.h"

#include "GbkEncoder.h"
#include "foundation/AtomicFile.h"
#include "foundation/Foundation.h"
#include "foundation/Gbk.h"
#include "foundation/WholeFile.h"

#include <QFileInfo>

namespace relvano::exports {

namespace {

const QByteArray IndexSectionName = QByteArrayLiteral("INDEX");
const QByteArray CodeSectionName = QByteArrayLiteral("CODE");

} // namespace

QString indexFileName(QStringView stem) {
    return u"\\TXT\\" + stem + u".ini";
}

IndexFile::IndexFile(const foundation::Foundation& foundation, QStringView stem)
    : m_path(foundation.folder.path(indexFileName(stem))) {
    // The run deletes every index file first, but a file already there is added to, as a write would.
    QByteArray bytes;
    if (foundation::readWholeFile(m_path, bytes))
        m_image = IndexImage(bytes);
}

// Each pair is stored in both directions; IndexLookup reads the one keyed by code.
void IndexFile::writeEntries(QByteArrayView index, QByteArrayView code) {
    m_image.write(IndexSectionName, index, code);
    m_image.write(CodeSectionName, code, index);
    m_changed = true;
}

void IndexFile::flush() {
    if (!m_changed)
        return;
    // Cleared before the write, so a skipped or failed write is not tried again until new entries
    // arrive.
    m_changed = false;
    const QFileInfo info(m_path);
    if (info.exists() && !info.isWritable())
        return;
    (void)foundation::writeFileAtomically(m_path, m_image.bytes());
}

IndexLookup::IndexLookup(const foundation::Foundation& foundation, QStringView stem, GbkEncoder& encoder)
    : m_foundation(foundation)
    , m_encoder(encoder)
    , m_stem(stem.toString())
    , m_path(foundation.folder.path(indexFileName(stem))) {}

// Once the section is loaded, later changes to the file are not seen, so the table that writes it
// has to be finished before the first lookup.
QByteArrayView IndexLookup::indexOf(const QString& code) {
    if (!m_loaded) {
        QString value;
        if (!QFileInfo::exists(m_path))
            value = m_foundation.profile.GetFromINI(indexFileName(m_stem), CodeSection, code);
        QByteArray bytes;
        if (!foundation::readWholeFile(m_path, bytes)) {
            // Still missing: the next lookup tries to create it again.
            m_created = foundation::toGbk(value);
            return m_created;
        }
        m_codes = ProfileSection(bytes, CodeSectionName);
        m_loaded = true;
    }
    // The key is compared as GBK bytes, like the file's contents, and its buffer is reused between
    // lookups.
    m_key.resize(0);
    m_encoder.append(m_key, code);
    return m_codes.value(m_key);
}

QString IndexLookup::fileName() const {
    return m_stem + u".ini";
}

} // namespace relvano::exports
