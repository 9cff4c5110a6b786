// Replies delivered: follows every reply frame A2 from the moment the control queues it to the
// send status the coordinator reports for its queue ID, and counts it for its PDA once sent.
#pragma once

#include <QHash>
#include <QtGlobal>
#include <optional>

namespace relvano::devices {
class DeviceHealth;
}

namespace relvano::radio {

class ReplyTracker {
public:
    // The book must outlive the tracker.
    explicit ReplyTracker(devices::DeviceHealth& health);

    // The control queued a frame under the queue ID: a reply to the PDA, or another frame. Either
    // way a reply still listed under that ID will never be reported and is forgotten.
    void frameQueued(qint32 queueId, std::optional<qint16> replyPdaNumber);
    // The control's send-status event: status 2 (sent) of a reply counts it for its PDA; status 2,
    // -1 and -2 end the reply's wait. Unknown queue IDs are ignored.
    void statusReported(qint32 queueId, qint32 status);
    // The coordinator link broke: no reply still waiting will be reported.
    void linkLost();

    qsizetype waitingReplies() const { return m_waiting.size(); }

private:
    devices::DeviceHealth& m_health;
    QHash<qint32, qint16> m_waiting; // PDA number by queue ID
};

} // namespace relvano::radio
