/*
 * Ties the translator to the application as its parent and hands it back only when both loading
 * and installing have worked.
 */
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace relvano::app {

QTranslator* installQtChineseTexts(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Deleted here, since its parent would otherwise keep the useless object until the
        // application ends.
        delete translator;
        return nullptr;
    }
    return translator;
}

} // namespace relvano::app
