#include "AppFolder.h"

#include <QCoreApplication>

namespace relvano::foundation {

AppFolder::AppFolder(QString root)
    : m_root(std::move(root)) {
    // A trailing separator would double the one that path() puts in.
    while (m_root.size() > 1 && (m_root.endsWith(u'/') || m_root.endsWith(u'\\')))
        m_root.chop(1);
}

AppFolder AppFolder::ofExecutable() {
    return AppFolder(QCoreApplication::applicationDirPath());
}

QString AppFolder::path(QStringView relative) const {
    QString result = m_root;
    result.reserve(m_root.size() + relative.size() + 1);
    bool separatorPending = true;
    for (const QChar character : relative) {
        if (character == u'\\' || character == u'/') {
            separatorPending = true;
            continue;
        }
        if (separatorPending) {
            // An empty root leaves the path relative to the working folder.
            if (!result.isEmpty() && !result.endsWith(u'/'))
                result.append(u'/');
            separatorPending = false;
        }
        result.append(character);
    }
    return result;
}

} // namespace relvano::foundation
