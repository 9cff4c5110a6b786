/*
 * Wires a server's command machinery together and runs the timed export. The schedule's task goes
 * through the same queue as submitted commands, so it takes its turn among them. publishMenu
 * exports first and updates the PDAs only after a complete export; its outcome goes to the event
 * log, since no client waits for it.
 */
#include "ConsoleService.h"

#include "console/LineSink.h"
#include "console/Server.h"
#include "foundation/Foundation.h"

namespace relvano::console {

namespace {

constexpr char16_t PublishModule[] = u"Schedule.Publish";
// An application-defined error number: the scheduled export did not write every table.
constexpr qint32 ErrorExportFailed = 1004;

} // namespace

// Later parts take references to earlier ones, so the order of the members in the class matters:
// the queue needs the commands, the socket needs the queue.
ConsoleService::ConsoleService(Server& server, ConsolePublisher& publisher)
    : m_server(server)
    , m_commands(server, publisher)
    , m_queue(m_commands, publisher)
    , m_socket(server.foundation(), publisher, m_queue)
    , m_schedule(
          server.foundation().clock, [this] { return m_queue.busy() || m_server.isExporting(); },
          [this] { m_queue.submitTask([this] { (void)publishMenu(); }); }) {}

void ConsoleService::startSchedule() {
    if (const std::optional<QTime> at = readPublishTime(m_server.foundation()))
        m_schedule.start(*at);
}

bool ConsoleService::publishMenu() {
    foundation::Foundation& foundation = m_server.foundation();
    foundation.log.WriteEventLog(PublishModule, u"定时发布菜单开始");
    // Leaves before updateAll, so a run that wrote only some of its tables does not start an
    // update with a mixed menu.
    if (!m_server.runExport()) {
        foundation.log.WriteEventLog(PublishModule, u"定时发布：生成失败，不发送");
        foundation.reporter.ReportError(PublishModule, ErrorExportFailed,
                                        QStringLiteral("the scheduled export did not write every table: nothing sent"),
                                        foundation::ReportLogOnly);
        return false;
    }
    foundation.log.WriteEventLog(PublishModule, u"定时发布：生成完成");
    // The update's own lines are for a command's reader; the event line keeps their sum.
    CollectedLines lines;
    const MenuUpdater::Counts counts = m_commands.updateAll(lines);
    foundation.log.WriteEventLog(PublishModule,
                                 QString(u"定时发布：更新 " + QString::number(counts.queued) + u" 个表排队，" +
                                         QString::number(counts.unchanged) + u" 个未变，" +
                                         QString::number(counts.missing) + u" 个缺少文件"));
    return true;
}

} // namespace relvano::console
