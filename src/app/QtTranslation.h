// Qt's own texts of the window (Yes and No of a question, OK, Cancel, the context menu of a text
// field) in Chinese like the rest of the window, whatever the machine's locale.
#pragma once

class QCoreApplication;
class QTranslator;

namespace relvano::app {

// Loads Qt's Simplified Chinese translation (qtbase_zh_CN from Qt's translations folder, package
// qt6-translations-l10n) into the application; the translator belongs to the application. Null
// when it is not installed: Qt's texts then stay English and nothing else changes.
QTranslator* installQtChineseTexts(QCoreApplication& application);

} // namespace relvano::app
