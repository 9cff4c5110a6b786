/*
 * Ties the requests of the window and its download pane to calls on the server. Each connection
 * names the server as its context object, so the lambdas, which hold it by reference, are not
 * called once it is destroyed. Only the update request brings something back: its counts go to the
 * pane that asked.
 */
#include "WindowWiring.h"

#include "DownloadPane.h"
#include "MainWindow.h"
#include "console/Server.h"

namespace relvano::app {

void connectWindow(MainWindow& window, console::Server& server) {
    QObject::connect(&window, &MainWindow::generateRequested, &server, [&server] { server.cmd_Generate(); });
    QObject::connect(window.downloadPane(), &DownloadPane::downloadRequested, &server,
                     [&server](const QStringList& pdaNodeTexts, const QList<int>& tables) {
                         server.downloadConsole().cmd_Download_Click(pdaNodeTexts, tables);
                     });
    QObject::connect(window.downloadPane(), &DownloadPane::broadcastRequested, &server,
                     [&server](const QList<int>& tables) { server.downloadConsole().cmd_Broadcast_Click(tables); });
    QObject::connect(window.downloadPane(), &DownloadPane::updateRequested, &server,
                     [&window, &server](const QStringList& pdaNodeTexts) {
                         QList<qint16> pdas;
                         for (const QString& text : pdaNodeTexts) {
                             // Node texts that give no PDA number are skipped, so the list may be
                             // shorter than the selection, or empty.
                             if (const auto number = console::DownloadConsole::pdaNumberOfNode(text))
                                 pdas.append(*number);
                         }
                         const console::MenuUpdater::Counts counts = server.updateMenu(pdas);
                         window.downloadPane()->showUpdateResult(counts.queued, counts.unchanged);
                     });
    QObject::connect(window.downloadPane(), &DownloadPane::resendRequested, &server,
                     [&server](const QStringList& rowLabels) {
                         // No chosen rows means no restriction. The filter below would do the
                         // opposite with an empty list, as no cell's row is contained in it.
                         if (rowLabels.isEmpty()) {
                             server.resendFailed();
                             return;
                         }
                         // The filter holds its own copy of the labels and so does not depend on
                         // the signal's argument staying alive.
                         server.resendFailed(
                             [rowLabels](const console::DownloadCell& cell) { return rowLabels.contains(cell.row); });
                     });
}

} // namespace relvano::app
