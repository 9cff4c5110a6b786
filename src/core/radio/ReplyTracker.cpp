/*
 * Matches send-status events to queued replies through a table keyed by queue ID, and drops an
 * entry once its status is final.
 */
#include "ReplyTracker.h"

#include "RadioControl.h"
#include "devices/DeviceHealth.h"

namespace relvano::radio {

ReplyTracker::ReplyTracker(devices::DeviceHealth& health)
    : m_health(health) {}

void ReplyTracker::frameQueued(qint32 queueId, std::optional<qint16> replyPdaNumber) {
    if (replyPdaNumber)
        m_waiting.insert(queueId, *replyPdaNumber);
    else if (!m_waiting.isEmpty())
        m_waiting.remove(queueId);
}

void ReplyTracker::statusReported(qint32 queueId, qint32 status) {
    const auto found = m_waiting.constFind(queueId);
    if (found == m_waiting.cend())
        return;
    const auto reported = static_cast<SendStatus>(status);
    if (reported == SendStatus::Sent)
        m_health.replyDelivered(devices::DeviceKey{devices::DeviceTypePDA, *found});
    // NotSent and Sending are not final, so the entry stays for a later event. The erase comes
    // last because the call above still reads the PDA number through the iterator.
    if (reported == SendStatus::Sent || reported == SendStatus::Failed || reported == SendStatus::NoRecord)
        m_waiting.erase(found);
}

void ReplyTracker::linkLost() {
    m_waiting.clear();
}

} // namespace relvano::radio
