/*
 * Stores what the core shows in public members for tests to compare. Some calls add to a list, so
 * that order and repeats can be checked; others replace the last value, partly with a counter
 * beside it that reveals repeated updates.
 */
#include "RecordingConsole.h"

namespace relvano::testing {

using foundation::MessageAnswer;

MessageAnswer RecordingConsole::showMessage(const QString& title, const QString& text, foundation::MessageIcon icon,
                                            foundation::MessageButtons buttons) {
    messages.append({title, text, icon, buttons});
    // Only a Yes/No box uses the set answer, which stays in force until the test changes it.
    return buttons == foundation::MessageButtons::YesNo ? questionAnswer : MessageAnswer::Ok;
}

void RecordingConsole::appendActivity(const QString& line) {
    activity.append(line);
}

void RecordingConsole::clearActivity() {
    activity.clear();
    // Tells a cleared list from one that was never filled.
    ++activityClears;
}

void RecordingConsole::setStatusText(int panel, const QString& text) {
    // Keeps the index inside status[4], whose element 0 stays unused.
    if (panel < 1 || panel > 3)
        return;
    status[panel] = text;
    if (panel == 1)
        statusHistory.append(text);
}

void RecordingConsole::showDeviceViews(const devices::DeviceViewModel& model) {
    deviceViews = model;
    ++deviceViewUpdates;
}

void RecordingConsole::showPdaTree(const QList<devices::PdaNode>& nodes) {
    pdaTree = nodes;
}

void RecordingConsole::appendPdaNode(const devices::PdaNode& node) {
    pdaTree.append(node);
}

void RecordingConsole::showDownloadCell(const console::DownloadCell& cell) {
    downloadCells.append(cell);
}

void RecordingConsole::setImages(const QList<QString>& iconPaths) {
    images = iconPaths;
}

void RecordingConsole::applyWindowImages() {
    ++windowImagesApplied;
}

} // namespace relvano::testing
