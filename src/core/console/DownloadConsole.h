// The download console's logic: which data file goes to which PDA, in which order, and the
// captions, grid titles and widths that the window lays out. The window only collects the checks.
#pragma once

#include "console/DownloadCell.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace relvano::foundation {
class Foundation;
}

namespace relvano::console {

class DownloadConsole {
public:
    // SendFile of the radio send path: PDA number, file path, mode (1 one PDA, 0 every node).
    using FileSender = std::function<void(qint16 pdaId, const QString& filePath, qint16 mode)>;

    static constexpr int TableCount = 8;
    static constexpr int GridColumnCount = 9;

    // Caption of table box 0..7 (the data file's base name); empty text for any other index.
    static QString tableCaption(int index);
    // Title of result grid column 0..8 ("PDA", then one per table box); empty text otherwise.
    static QString gridTitle(int column);
    // Width of result grid column 0..8 in twips; 0 for any other column.
    static int gridColumnWidthTwips(int column);
    // The counter label: "选中:" count "个".
    static QString pdaCounterText(int count);

    // The PDA number of a PDA tree node's text: the text with blanks trimmed, in decimal; nothing
    // for a text that is no number or beyond SendFile's PDA numbers.
    static std::optional<qint16> pdaNumberOfNode(const QString& nodeText);

    DownloadConsole(foundation::Foundation& foundation, FileSender sender);

    // The data file of table box 0..7 below the application folder; empty text for another index.
    QString tableFilePath(int index) const;

    // For every checked PDA node, in tree order, every checked table box in index order 0..7:
    // SendFile(PDA, file, 1). A node text that is not a decimal number is reported
    // ("frmMain.cmd_Download_Click", error log only) and skipped; unknown box indexes are ignored.
    void cmd_Download_Click(const QList<QString>& checkedPdaNodeTexts, const QList<int>& checkedTables) const;
    // Every checked table box in index order 0..7: SendFile(0, file, 0).
    void cmd_Broadcast_Click(const QList<int>& checkedTables) const;

    // One table box to one PDA, as 下载 sends it: SendFile(PDA, file, 1). An unknown index sends nothing.
    void downloadTable(qint16 pdaNumber, int tableIndex) const;

    // Sends every given cell's table again, whole, to its row: SendFile(PDA, file, mode).
    void resend(const QList<DownloadCell>& cells) const;

private:
    QList<int> tablesInIndexOrder(const QList<int>& checkedTables) const;

    foundation::Foundation& m_foundation;
    FileSender m_sender;
};

} // namespace relvano::console
