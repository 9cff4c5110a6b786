// One line of `relvano --check-setup`: a thing the installation needs, and what is wrong with it.
#pragma once

#include <QList>
#include <QString>

namespace relvano::console {

struct SetupItem {
    QString item;    // what was checked, e.g. "MainSet.ini [TCP] LocalPort"; never holds ": "
    QString problem; // empty when the item is fine; otherwise what is wrong and what to do about it

    bool ok() const { return problem.isEmpty(); }
    // "ok: <item>" or "problem: <item>: <problem>", on one line whatever a driver's message held.
    QString line() const {
        if (ok())
            return u"ok: " + item.simplified();
        return u"problem: " + item.simplified() + u": " + problem.simplified();
    }
};

using SetupItems = QList<SetupItem>;

} // namespace relvano::console
