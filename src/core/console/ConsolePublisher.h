// Publishes the running server's console to its clients. It stands between the server and the
// front-end's console (the window or the headless console), hands every call on to it unchanged
// (boxes are answered there, as before), keeps what a client that connects later needs (the
// state) and turns every change into the console's messages for every subscriber.
#pragma once

#include "console/Console.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace relvano::console {

class LineSink;

class ConsolePublisher : public Console {
public:
    // The activity lines a client that connects gets: the list's last ones.
    static constexpr qsizetype ActivityKept = 500;

    // Receives one message (a JSON object without a line end).
    using Subscriber = std::function<void(const QByteArray& message)>;

    // The front-end must outlive the publisher. folder: the application folder the hello names.
    ConsolePublisher(Console& frontEnd, QString folder);

    // Hands the subscriber hello, the state and ready at once, then every change; returns its
    // number for unsubscribe. A subscriber may unsubscribe itself while it is handed a message.
    int subscribe(Subscriber subscriber);
    void unsubscribe(int number);
    qsizetype subscriberCount() const { return qsizetype(m_subscribers.size()); }

    // While set, the sink also gets the lines the headless console writes for what a client's
    // command causes: the download cells it changes, the tables of its export run and the boxes it
    // shows. Activity and status lines are the server's running record, not a command's result:
    // they only come as messages. Null stops it.
    void setCapture(std::shared_ptr<LineSink> sink) { m_capture = std::move(sink); }

    // What the window shows now.
    const devices::DeviceViewModel& deviceViews() const { return m_deviceViews; }
    const QList<devices::PdaNode>& pdaTree() const { return m_pdaTree; }
    const QList<DownloadCell>& downloadCells() const { return m_cells; }
    qsizetype waitingNotifications() const { return m_waiting; }
    // When the last export run that wrote every table ended (seconds since the epoch); 0 before one.
    qint64 lastExportSuccess() const { return m_lastExportSuccess; }

    foundation::MessageAnswer showMessage(const QString& title, const QString& text, foundation::MessageIcon icon,
                                          foundation::MessageButtons buttons) override;
    void appendActivity(const QString& line) override;
    void clearActivity() override;
    void setStatusText(int panel, const QString& text) override;
    void showDeviceViews(const devices::DeviceViewModel& model) override;
    void showPdaTree(const QList<devices::PdaNode>& nodes) override;
    void appendPdaNode(const devices::PdaNode& node) override;
    void setImages(const QList<QString>& iconPaths) override;
    void applyWindowImages() override;
    void showDownloadCell(const DownloadCell& cell) override;
    void showWaitingNotifications(qsizetype waiting) override;
    void exportStarted(int tableCount) override;
    void tableStarted(const QString& stem, int position) override;
    void recordsSoFar(const QString& stem, qint64 records) override;
    void tableFinished(const QString& stem, bool written, qint64 records, double seconds) override;
    void exportFinished() override;

private:
    // The state as the messages a client gets between hello and ready.
    QList<QByteArray> stateMessages() const;
    // Encodes a message only when someone listens: a server without clients pays nothing for it.
    template <typename Encode> void publish(Encode encode);
    // Writes the call's lines into the capture, when one is set.
    template <typename Call> void capture(Call call);

    Console& m_frontEnd;
    QString m_folder;
    std::map<int, Subscriber> m_subscribers;
    int m_nextNumber = 1;
    std::shared_ptr<LineSink> m_capture;

    devices::DeviceViewModel m_deviceViews;
    QList<devices::PdaNode> m_pdaTree;
    QList<DownloadCell> m_cells; // in the order they first appeared
    QHash<QString, qsizetype> m_cellIndex;
    QString m_status[3];
    qsizetype m_waiting = 0;
    std::deque<QString> m_activity;
    int m_exportTables = 0;
    int m_exportWritten = 0;
    qint64 m_lastExportSuccess = 0;
};

} // namespace relvano::console
