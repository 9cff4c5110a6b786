/*
 * Judges the settings in MainSet.ini and DBSet.ini and appends the findings to a list of items
 * that the caller owns, where an item without a problem text stands for a setting that passed. For
 * MainSet.ini the modes come first, because they decide which host channel section is looked at,
 * and the values that passed are returned for further use. Its optional settings give an item just
 * when they are filled in. DBSet.ini gets a single item for the whole file, which names the first
 * problem found.
 */
#include "SettingsCheck.h"

#include "PublishSchedule.h"
#include "SetupCheck.h"
#include "devices/DeviceHealthSettings.h"
#include "foundation/Profile.h"
#include "host/DecimalText.h"
#include "host/NotifyJournal.h"

#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <algorithm>
#include <functional>
#include <limits>

namespace relvano::console {

namespace {

// ASCII digits alone (blanks around them allowed) within lowest..highest: the form that a reader
// of start-up without a sign takes as written.
bool plainNumberIn(const QString& text, qint64 lowest, qint64 highest) {
    const QString digits = text.trimmed();
    // The empty test is needed because all_of is true for an empty range. With 1 to 100 allowed, "
    // 5 " passes, while "+5" and "5.0" already fail here.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    return !std::holds_alternative<host::HostFailure>(host::readDecimal(digits, lowest, highest, u"number"));
}

// Reads and judges the settings of one file; appends an item per setting.
class SettingsReader {
public:
    // The path and the item list are kept as references, so both must outlive the reader.
    SettingsReader(const QString& path, SetupItems& items)
        : m_path(path)
        , m_items(items) {}

    QString value(QStringView section, QStringView key) const {
        return foundation::readProfileString(m_path, section, key);
    }

    static QString itemName(QStringView section, QStringView key) { return u"MainSet.ini [" + section + u"] " + key; }

    void ok(QStringView section, QStringView key) { m_items.append({itemName(section, key), {}}); }
    void problem(QStringView section, QStringView key, const QString& what) {
        m_items.append({itemName(section, key), what});
    }

    // A mode: one of two exact values. Returns the value when it is one of them.
    QString mode(QStringView section, const QString& first, const QString& second, const QString& emptyMeans) {
        // The comparison is exact, so "sck" is reported although "SCK" would pass. On a problem
        // the caller gets an empty value, not a guess at the nearest mode.
        const QString text = value(section, u"Mode");
        if (text == first || text == second) {
            ok(section, u"Mode");
            return text;
        }
        const QString choose = u"set " + first + u" or " + second;
        if (text.isEmpty())
            problem(section, u"Mode", u"empty: " + emptyMeans + u"; " + choose);
        else
            problem(section, u"Mode",
                    host::quotedForReport(text) + u" selects nothing (values are compared with their case): " + choose);
        return {};
    }

    // A port number as start-up converts it (within lowest..highest as a number first), then 1..65535:
    // port 0 would make the system pick one that the other side cannot know.
    std::optional<quint16> port(QStringView section, QStringView key, qint64 lowest, qint64 highest,
                                const QString& whatToSet) {
        // Judges in two steps so that the report fits the mistake. With the 32-bit range, "abc" is
        // no port number, while 70000 converts and is then refused as no usable port. A text of
        // blanks alone counts as empty.
        const QString text = value(section, key);
        if (text.trimmed().isEmpty()) {
            problem(section, key, u"empty: start-up would stop here; " + whatToSet);
            return std::nullopt;
        }
        const auto number = host::readDecimal(text, lowest, highest, key);
        // The range shown to the operator is the narrower of the setting's own and that of ports:
        // a highest of 32767 gives "1 to 32767", the 32-bit highest gives "1 to 65535".
        const qint64 maximum = std::min<qint64>(highest, 65535);
        const QString range = u" (1 to " + QString::number(maximum) + u')';
        if (std::holds_alternative<host::HostFailure>(number)) {
            problem(section, key, host::quotedForReport(text) + u" is no port number" + range + u"; " + whatToSet);
            return std::nullopt;
        }
        const qint64 port = std::get<qint64>(number);
        if (port < 1 || port > maximum) {
            problem(section, key, QString::number(port) + u" is no usable port" + range + u"; " + whatToSet);
            return std::nullopt;
        }
        ok(section, key);
        // The cast loses nothing, since the port lies within 1 to 65535 by now.
        return quint16(port);
    }

    // A host name or address that must give an address.
    std::optional<QHostAddress> address(QStringView section, QStringView key, const QString& whenEmpty,
                                        const QString& whatToSet) {
        const QString text = value(section, key);
        if (text.isEmpty()) {
            // A setting with a default passes when empty and yields that default; one called with
            // an empty whenEmpty must be filled in.
            if (!whenEmpty.isEmpty()) {
                ok(section, key);
                return QHostAddress(whenEmpty);
            }
            problem(section, key, u"empty; " + whatToSet);
            return std::nullopt;
        }
        QHostAddress literal;
        // A written address is taken without a lookup, so only names reach the resolver below.
        if (literal.setAddress(text)) {
            ok(section, key);
            return literal;
        }
        // This lookup blocks until the resolver answers, so the check can take a while on a slow
        // network. When a name has several addresses, the first one is returned.
        const QList<QHostAddress> found = QHostInfo::fromName(text).addresses();
        if (found.isEmpty()) {
            problem(section, key, host::quotedForReport(text) + u" has no address on this machine; " + whatToSet);
            return std::nullopt;
        }
        ok(section, key);
        return found.first();
    }

    // A setting beyond the specified ones: checked only when it is there. taken says whether
    // start-up's reader of the setting takes the text as written (rather than a default, or
    // another meaning than the text's number).
    void optionalSetting(QStringView section, QStringView key, const std::function<bool(const QString&)>& taken,
                         const QString& meaning) {
        // A missing or blank setting adds no item at all, neither passed nor failed. Otherwise
        // taken gets the text untrimmed and must deal with blanks around it itself.
        const QString text = value(section, key);
        if (text.trimmed().isEmpty())
            return;
        if (taken(text))
            ok(section, key);
        else
            problem(section, key,
                    host::quotedForReport(text) + u" is not " + meaning + u"; correct it or remove the line");
    }

private:
    const QString& m_path;
    SetupItems& m_items;
};

} // namespace

CheckedSettings checkMainSettings(const QString& mainSetPath, const QString& appFolder, SetupItems& items) {
    CheckedSettings settings;
    const QFileInfo file(mainSetPath);
    // A folder of that name is reported as missing too. This return and the next one leave the
    // settings at their defaults, with one item for the file in place of one per setting.
    if (!file.isFile()) {
        items.append({QStringLiteral("MainSet.ini"), u"missing: the server would start with no host channel and no "
                                                     u"device store; run relvano --init-app-dir " +
                                                         appFolder + u" (it adds what is missing, keeps the rest)"});
        return settings;
    }
    if (!file.isReadable()) {
        items.append({QStringLiteral("MainSet.ini"), QStringLiteral("this user may not read it; give the user that "
                                                                    "runs Relvano read access (chmod or chown)")});
        return settings;
    }

    SettingsReader reader(mainSetPath, items);
    foundation::Modes& modes = settings.modes;
    modes.g_NotifyMode = reader.mode(u"NotifyMode", QStringLiteral("SCK"), QStringLiteral("MSG"),
                                     QStringLiteral("no host channel, the host would never hear of an order"));
    // The protocol matters for the socket channel alone; with MSG there is no item for [Protocol],
    // even if its value is wrong.
    if (modes.notifyBySocket())
        modes.g_Protocol = reader.mode(u"Protocol", QStringLiteral("TCP"), QStringLiteral("UDP"),
                                       QStringLiteral("no socket would be set up for the host"));
    // Judged whatever the notify mode is, since the device store does not depend on the host
    // channel.
    modes.g_DeviceSave = reader.mode(u"DeviceSave", QStringLiteral("MDB"), QStringLiteral("TXT"),
                                     QStringLiteral("no device store, registrations would not be kept"));

    // The section of the protocol that is not selected stays unread. If either mode failed its
    // check, neither branch runs and the mode's own item is what the operator sees.
    if (modes.notifyBySocket() && modes.tcp()) {
        settings.tcpPort =
            reader.port(u"TCP", u"LocalPort", std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(),
                        QStringLiteral("set the port the host application connects to"));
        settings.tcpAddress =
            reader.address(u"TCP", u"LocalHost", QStringLiteral("127.0.0.1"),
                           QStringLiteral("set an address of this machine, or leave it empty for 127.0.0.1"));
    } else if (modes.notifyBySocket() && modes.udp()) {
        // BindPort is limited to a signed 16-bit number, unlike the other ports: 40000 is refused
        // here but would pass as RemotePort.
        settings.udpBindPort =
            reader.port(u"UDP", u"BindPort", std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max(),
                        QStringLiteral("set the port the host application sends its requests to"));
        // The results of the two remote settings are dropped: they are checked for their items and
        // are not part of what is returned. Neither has a default, so an empty one is a problem.
        reader.address(u"UDP", u"RemoteHost", {},
                       QStringLiteral("set the address of the machine the host application runs on"));
        reader.port(u"UDP", u"RemotePort", std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(),
                    QStringLiteral("set the port the host application receives notifications on"));
    }

    const QString radioPort = reader.value(u"Radio", u"Port");
    // The parser's answer decides alone; the blank test below merely picks the wording, so that an
    // unset port is not reported as a mistyped one.
    settings.radio = radio::parseLinkEndpoint(radioPort);
    if (settings.radio)
        reader.ok(u"Radio", u"Port");
    else if (radioPort.trimmed().isEmpty())
        reader.problem(u"Radio", u"Port",
                       QStringLiteral("empty: the radio would not start; set the coordinator's serial device "
                                      "(/dev/ttyUSB0) or tcp:HOST:PORT"));
    else
        reader.problem(u"Radio", u"Port",
                       host::quotedForReport(radioPort) +
                           u" is no coordinator address; write tcp:HOST:PORT (port 1 to 65535) or a serial device");

    // Judged by the settings class's own conversion, so the limits are not repeated in this test;
    // MaxStaleMinutes serves the message.
    reader.optionalSetting(
        u"Devices", u"StaleMinutes",
        [](const QString& text) { return devices::DeviceHealthSettings::staleMinutesOf(text).has_value(); },
        u"a number of minutes from 0 (never stale) to " + QString::number(devices::MaxStaleMinutes));
    // The lowest limit is 1, so 0 is a problem here, unlike the two settings of minutes and days,
    // where 0 has a meaning.
    reader.optionalSetting(
        u"Notify", u"JournalLimit",
        [](const QString& text) { return plainNumberIn(text, 1, host::NotifyJournal::MaxLimit); },
        u"a number of notifications from 1 to " + QString::number(host::NotifyJournal::MaxLimit));
    // The upload handler syncs unless the value is 0: "00" or "+0" would mean on.
    reader.optionalSetting(
        u"Upload", u"Durable", [](const QString& text) { return text.trimmed() == u"0" || text.trimmed() == u"1"; },
        QStringLiteral("1 (on) or 0 (off)"));
    reader.optionalSetting(
        u"Log", u"KeepDays",
        [](const QString& text) {
            // The text goes to readDecimal as it stands, without the digits-only test of
            // plainNumberIn, so readDecimal's own rules for signs and blanks apply.
            return !std::holds_alternative<host::HostFailure>(
                host::readDecimal(text, 0, std::numeric_limits<qint32>::max(), u"KeepDays"));
        },
        QStringLiteral("a number of days (0 keeps every log)"));
    // Uses the same reading as the schedule itself: "7:30" passes and "24:00" does not.
    reader.optionalSetting(
        u"Schedule", u"Publish", [](const QString& text) { return publishSettingOf(text).valid; },
        QStringLiteral("a local time HH:MM from 00:00 to 23:59 (empty: never)"));
    return settings;
}

// Copies the four values without judging them; a caller that needs them filled in asks
// missingDatabaseKeys.
exports::DbSettings readDatabaseSettings(const QString& dbSetPath) {
    exports::DbSettings settings;
    settings.SQLServer = foundation::readProfileString(dbSetPath, u"DB", u"SQLServer");
    settings.Database = foundation::readProfileString(dbSetPath, u"DB", u"Database");
    settings.UID = foundation::readProfileString(dbSetPath, u"DB", u"UID");
    settings.PWD = foundation::readProfileString(dbSetPath, u"DB", u"PWD");
    return settings;
}

// An empty PWD is not listed, so a login without a password is accepted. The keys come in a fixed
// order, which the report keeps.
QStringList missingDatabaseKeys(const exports::DbSettings& settings) {
    QStringList missing;
    if (settings.SQLServer.isEmpty())
        missing.append(QStringLiteral("SQLServer"));
    if (settings.Database.isEmpty())
        missing.append(QStringLiteral("Database"));
    if (settings.UID.isEmpty())
        missing.append(QStringLiteral("UID"));
    return missing;
}

// Each path appends exactly one item, so a later problem shows up once the earlier ones are
// solved: the file's presence, read access, filled keys, then the password's exposure.
void checkDatabaseSettings(const QString& dbSetPath, const QString& appFolder, SetupItems& items) {
    const QString item = QStringLiteral("DBSet.ini");
    if (!QFileInfo(dbSetPath).isFile()) {
        items.append({item, u"missing: the menu data cannot be generated; run relvano --init-app-dir " + appFolder +
                                u", then set [DB]"});
        return;
    }
    if (!QFileInfo(dbSetPath).isReadable()) {
        items.append({item, u"this user may not read it; " + SetupCheck::ownedByUser(dbSetPath)});
        return;
    }
    const exports::DbSettings settings = readDatabaseSettings(dbSetPath);
    const QStringList missing = missingDatabaseKeys(settings);
    if (!missing.isEmpty()) {
        // With Database and UID empty the text starts "[DB] Database, UID are empty"; with one key
        // it says "is".
        items.append({item, u"[DB] " + missing.join(u", ") +
                                (missing.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are")) +
                                u" empty: the export would not connect; set the restaurant database's server, name "
                                u"and login"});
        return;
    }
    // Looks at the read permission for others only when there is a password to expose: mode 644
    // with a password is a problem, mode 640 or an empty PWD passes.
    if (!settings.PWD.isEmpty() && (QFile::permissions(dbSetPath) & QFileDevice::ReadOther)) {
        items.append({item, u"every user of this machine may read the password in it; chmod 640 " + dbSetPath});
        return;
    }
    items.append({item, {}});
}

} // namespace relvano::console
