/*
 * Turns checked PDA nodes and table boxes into calls of the sender it was given, one call per file
 * and target. A single table list, indexed by box, gives the file names, the grid titles and the
 * send order, so these cannot drift apart. The sending methods keep nothing between calls, and
 * without a sender they do nothing.
 */
#include "DownloadConsole.h"

#include "foundation/Foundation.h"

#include <array>

namespace relvano::console {

namespace {

struct TableBox {
    QStringView caption;
    QStringView gridTitle;
};

// The position is the box index, and the caption is also the file's base name: rewording a caption
// changes which file is sent, and moving an entry changes the send order.
constexpr std::array<TableBox, DownloadConsole::TableCount> Tables{{
    {u"菜品类别表", u"菜类"},
    {u"菜品表", u"菜品"},
    {u"菜品套餐表", u"套餐"},
    {u"菜品套餐内容表", u"套菜"},
    {u"推荐菜品表", u"推荐"},
    {u"推荐菜品内容表", u"推菜"},
    {u"退菜理由表", u"退菜理由"},
    {u"客户要求表", u"客户要求"},
}};

constexpr std::array<int, DownloadConsole::GridColumnCount> GridWidthsTwips{900, 600, 600, 600, 600,
                                                                            600, 600, 800, 800};

} // namespace

QString DownloadConsole::tableCaption(int index) {
    if (index < 0 || index >= TableCount)
        return {};
    return Tables[index].caption.toString();
}

QString DownloadConsole::gridTitle(int column) {
    if (column == 0)
        return QStringLiteral("PDA");
    if (column < 1 || column >= GridColumnCount)
        return {};
    // Column 0 is the PDA column, so the tables are shifted by one: column 1 shows Tables[0],
    // column 8 Tables[7].
    return Tables[column - 1].gridTitle.toString();
}

int DownloadConsole::gridColumnWidthTwips(int column) {
    if (column < 0 || column >= GridColumnCount)
        return 0;
    return GridWidthsTwips[column];
}

QString DownloadConsole::pdaCounterText(int count) {
    return u"选中:" + QString::number(count) + u"个";
}

std::optional<qint16> DownloadConsole::pdaNumberOfNode(const QString& nodeText) {
    bool isNumber = false;
    const int pdaNumber = nodeText.trimmed().toInt(&isNumber, 10);
    // The range is checked before narrowing: "40000" parses as an int but would become PDA -25536
    // as a qint16.
    if (!isNumber || pdaNumber < -32768 || pdaNumber > 32767)
        return std::nullopt;
    return qint16(pdaNumber);
}

DownloadConsole::DownloadConsole(foundation::Foundation& foundation, FileSender sender)
    : m_foundation(foundation)
    , m_sender(std::move(sender)) {}

QString DownloadConsole::tableFilePath(int index) const {
    if (index < 0 || index >= TableCount)
        return {};
    return m_foundation.folder.path(QString(u"\\TXT\\" + tableCaption(index) + u".TXT"));
}

QList<int> DownloadConsole::tablesInIndexOrder(const QList<int>& checkedTables) const {
    // The boxes are a set: the order and repeats of the caller's list do not matter.
    QList<int> tables;
    // Walking the boxes rather than the list sorts, removes repeats and drops unknown indexes: {5,
    // 1, 1, 9} gives {1, 5}.
    for (int index = 0; index < TableCount; ++index) {
        if (checkedTables.contains(index))
            tables.append(index);
    }
    return tables;
}

void DownloadConsole::cmd_Download_Click(const QList<QString>& checkedPdaNodeTexts,
                                         const QList<int>& checkedTables) const {
    const QList<int> tables = tablesInIndexOrder(checkedTables);
    // With no table to send, the nodes are not even parsed, so a bad one is not reported either.
    if (tables.isEmpty() || !m_sender)
        return;
    for (const QString& nodeText : checkedPdaNodeTexts) {
        const std::optional<qint16> pdaNumber = pdaNumberOfNode(nodeText);
        if (!pdaNumber) {
            // Only a hand-edited device table can give such a node; the other PDAs still get their files.
            m_foundation.reporter.ReportError(
                u"frmMain.cmd_Download_Click", 13,
                QString(u"Type mismatch: PDA node \"" + nodeText + u"\" is not a PDA number"),
                foundation::ReportLogOnly);
            continue;
        }
        // One PDA gets all its tables before the next one starts: PDAs 3 and 4 with tables 0 and 1
        // go out as 3/0, 3/1, 4/0, 4/1.
        for (int index : tables)
            m_sender(*pdaNumber, tableFilePath(index), 1);
    }
}

void DownloadConsole::cmd_Broadcast_Click(const QList<int>& checkedTables) const {
    if (!m_sender)
        return;
    for (int index : tablesInIndexOrder(checkedTables))
        m_sender(0, tableFilePath(index), 0);
}

void DownloadConsole::downloadTable(qint16 pdaNumber, int tableIndex) const {
    if (m_sender && tableIndex >= 0 && tableIndex < TableCount)
        m_sender(pdaNumber, tableFilePath(tableIndex), 1);
}

void DownloadConsole::resend(const QList<DownloadCell>& cells) const {
    if (!m_sender)
        return;
    // The cell's state is not looked at, so the caller's choice of cells decides. The stored mode
    // keeps a broadcast a broadcast.
    for (const DownloadCell& cell : cells)
        m_sender(cell.pdaId, cell.filePath, cell.mode);
}

} // namespace relvano::console
