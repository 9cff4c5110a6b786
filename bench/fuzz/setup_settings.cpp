// Fuzz target: the settings part of `relvano --check-setup`, MainSet.ini and DBSet.ini as a
// hand-edited or damaged file may hold them. Besides not crashing:
//   - every result line is "ok: <item>" or "problem: <item>: <what to do>", one line without
//     control characters, its item one of the settings items, each at most once and in the
//     check's order;
//   - the check writes nothing in the folder: no file appears (a missing one stays missing), none
//     changes;
//   - the same files give the same lines, also when only DBSet.ini's password differs, and the
//     password never appears in a line;
//   - a setting the check calls ok is one that start-up takes as written: ports are numbers in
//     their range, and the readers of [Devices] StaleMinutes, [Notify] JournalLimit, [Upload]
//     Durable and [Log] KeepDays get the number the text spells.
//
// Input: one byte of options (bit 0: no MainSet.ini; bit 1: no DBSet.ini; bit 2: DBSet.ini
// readable by every user; bit 3: no password line), one byte n, then n bytes that follow a [DB]
// heading and the password line in DBSet.ini, then MainSet.ini.
#include "FuzzSupport.h"
#include "console/SettingsCheck.h"
#include "devices/DeviceHealthSettings.h"
#include "foundation/LogRetention.h"
#include "foundation/Profile.h"
#include "host/NotifyJournal.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <strings.h>

using namespace relvano;

// Host names resolve without the network: "localhost" and "pos-host" only. The check's answers
// then do not depend on the machine's resolver, and no name from an input leaves the process.
// Each answer is one block, the address after the entry, as glibc's freeaddrinfo frees it.
extern "C" int getaddrinfo(const char* name, const char*, const struct addrinfo* hints, struct addrinfo** result) {
    if (!name || !result || (hints && hints->ai_family != AF_UNSPEC && hints->ai_family != AF_INET))
        return EAI_NONAME;
    in_addr_t address = 0;
    if (strcasecmp(name, "localhost") == 0)
        address = htonl(INADDR_LOOPBACK);
    else if (strcasecmp(name, "pos-host") == 0)
        address = htonl(0xC000020A); // 192.0.2.10
    else
        return EAI_NONAME;
    struct Answer {
        addrinfo entry;
        sockaddr_in socketAddress;
    };
    auto* answer = static_cast<Answer*>(std::calloc(1, sizeof(Answer)));
    if (!answer)
        return EAI_MEMORY;
    answer->socketAddress.sin_family = AF_INET;
    answer->socketAddress.sin_addr.s_addr = address;
    answer->entry.ai_family = AF_INET;
    answer->entry.ai_socktype = hints ? hints->ai_socktype : 0;
    answer->entry.ai_protocol = hints ? hints->ai_protocol : 0;
    answer->entry.ai_addrlen = sizeof(sockaddr_in);
    answer->entry.ai_addr = reinterpret_cast<sockaddr*>(&answer->socketAddress);
    *result = &answer->entry;
    return 0;
}

namespace {

// Two passwords of the same length, with the characters a connection text must brace.
constexpr std::array<const char*, 2> Passwords{"Pw;{s3cr=t}7", "Qx;}k9Lv=w{2"};

constexpr std::array<const char16_t*, 15> Items{
    u"MainSet.ini",
    u"MainSet.ini [NotifyMode] Mode",
    u"MainSet.ini [Protocol] Mode",
    u"MainSet.ini [DeviceSave] Mode",
    u"MainSet.ini [TCP] LocalPort",
    u"MainSet.ini [TCP] LocalHost",
    u"MainSet.ini [UDP] BindPort",
    u"MainSet.ini [UDP] RemoteHost",
    u"MainSet.ini [UDP] RemotePort",
    u"MainSet.ini [Radio] Port",
    u"MainSet.ini [Devices] StaleMinutes",
    u"MainSet.ini [Notify] JournalLimit",
    u"MainSet.ini [Upload] Durable",
    u"MainSet.ini [Log] KeepDays",
    u"DBSet.ini",
};

struct Checked {
    QStringList lines;
    console::SetupItems items;
    console::CheckedSettings settings;
};

Checked runCheck(const fuzzing::ScratchFolder& app) {
    Checked checked;
    const QString root = app.root();
    checked.settings = console::checkMainSettings(app.path(QStringLiteral("MainSet.ini")), root, checked.items);
    console::checkDatabaseSettings(app.path(QStringLiteral("DBSet.ini")), root, checked.items);
    for (const console::SetupItem& item : std::as_const(checked.items))
        checked.lines.append(item.line());
    return checked;
}

void writeDbSet(const fuzzing::ScratchFolder& app, const QByteArray& password, const QByteArray& rest, bool everyUser) {
    const QString path = app.path(QStringLiteral("DBSet.ini"));
    QByteArray bytes = "[DB]\r\n";
    if (!password.isNull())
        bytes += "PWD=" + password + "\r\n";
    app.writeFile(QStringLiteral("DBSet.ini"), bytes + rest);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    (everyUser ? QFileDevice::ReadOther : QFileDevice::Permissions()));
}

void checkLines(const Checked& checked) {
    qsizetype previous = -1;
    for (qsizetype i = 0; i < checked.lines.size(); ++i) {
        const QString& line = checked.lines[i];
        for (const QChar c : line) {
            if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                fuzzing::fail("a result line holds a control character or a line break");
        }
        QString item;
        if (line.startsWith(u"ok: ")) {
            item = line.mid(4);
            if (!checked.items[i].ok())
                fuzzing::fail("an ok line for an item with a problem");
        } else if (line.startsWith(u"problem: ")) {
            const qsizetype colon = line.indexOf(u": ", 9);
            if (colon < 0 || line.mid(colon + 2).trimmed().isEmpty())
                fuzzing::fail("a problem line says nothing to do");
            item = line.mid(9, colon - 9);
        } else {
            fuzzing::fail("a result line is neither ok nor problem");
        }
        const auto known =
            std::find_if(Items.begin(), Items.end(), [&item](const char16_t* name) { return item == name; });
        if (known == Items.end())
            fuzzing::fail("a result line names an item that is no setting");
        const qsizetype index = known - Items.begin();
        if (index <= previous)
            fuzzing::fail("an item twice, or out of the check's order");
        previous = index;
    }
    if (checked.items.isEmpty() || checked.items.last().item != u"DBSet.ini")
        fuzzing::fail("the check ended without the item DBSet.ini");
}

bool isOk(const Checked& checked, const char16_t* item) {
    for (const console::SetupItem& entry : checked.items) {
        if (entry.item == item)
            return entry.ok();
    }
    return false;
}

// What start-up makes of every setting that the check calls ok.
void checkAgainstStartUp(fuzzing::ScratchFolder& app, const Checked& checked) {
    const QString mainSet = app.path(QStringLiteral("MainSet.ini"));
    const auto spelled = [&mainSet](const char16_t* section, const char16_t* key) {
        return fuzzing::decimalNumber(foundation::readProfileString(mainSet, section, key));
    };
    const auto inRange = [](std::optional<qint64> number, qint64 lowest, qint64 highest) {
        return number && *number >= lowest && *number <= highest;
    };
    if (isOk(checked, u"MainSet.ini [TCP] LocalPort")) {
        const auto port = spelled(u"TCP", u"LocalPort");
        if (!inRange(port, 1, 65535) || checked.settings.tcpPort != port)
            fuzzing::fail("an ok [TCP] LocalPort is no port from 1 to 65535");
    }
    if (isOk(checked, u"MainSet.ini [UDP] BindPort")) {
        const auto port = spelled(u"UDP", u"BindPort");
        if (!inRange(port, 1, 32767) || checked.settings.udpBindPort != port)
            fuzzing::fail("an ok [UDP] BindPort is no port from 1 to 32767");
    }
    if (isOk(checked, u"MainSet.ini [UDP] RemotePort") && !inRange(spelled(u"UDP", u"RemotePort"), 1, 65535))
        fuzzing::fail("an ok [UDP] RemotePort is no port from 1 to 65535");

    if (isOk(checked, u"MainSet.ini [Devices] StaleMinutes")) {
        const auto minutes = spelled(u"Devices", u"StaleMinutes");
        const auto taken = devices::DeviceHealthSettings::staleMinutesOf(
            foundation::readProfileString(mainSet, u"Devices", u"StaleMinutes"));
        if (!minutes || !taken || *taken != *minutes)
            fuzzing::fail("an ok [Devices] StaleMinutes is not taken as written at start-up");
    }
    if (isOk(checked, u"MainSet.ini [Notify] JournalLimit")) {
        const auto limit = spelled(u"Notify", u"JournalLimit");
        if (!limit || host::NotifyJournal::readLimit(*app.foundation) != *limit)
            fuzzing::fail("an ok [Notify] JournalLimit is not taken as written at start-up");
    }
    if (isOk(checked, u"MainSet.ini [Upload] Durable")) {
        // The upload handler syncs every stored upload unless the value is 0.
        const QString text = foundation::readProfileString(mainSet, u"Upload", u"Durable");
        const auto value = fuzzing::decimalNumber(text);
        if (!value || (*value == 1) != (text.trimmed() != u"0"))
            fuzzing::fail("an ok [Upload] Durable means on at start-up and off in the check, or the reverse");
    }
    if (isOk(checked, u"MainSet.ini [Log] KeepDays")) {
        const auto days = spelled(u"Log", u"KeepDays");
        if (!days || foundation::readLogKeepDays(app.foundation->profile) != *days)
            fuzzing::fail("an ok [Log] KeepDays is not taken as written at start-up");
    }
    if (isOk(checked, u"DBSet.ini")) {
        const QString dbSet = app.path(QStringLiteral("DBSet.ini"));
        const exports::DbSettings settings = console::readDatabaseSettings(dbSet);
        if (settings.SQLServer.isEmpty() || settings.Database.isEmpty() || settings.UID.isEmpty() ||
            (!settings.PWD.isEmpty() && (QFile::permissions(dbSet) & QFileDevice::ReadOther)))
            fuzzing::fail("an ok DBSet.ini misses a key or lets every user read its password");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return fuzzing::initialise();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t options = data[0];
    const bool mainSetMissing = options & 1;
    const bool dbSetMissing = options & 2;
    const bool everyUser = options & 4;
    const bool noPassword = options & 8;
    const size_t dbSetLength = std::min<size_t>(data[1], size - 2);
    const QByteArray dbSetRest(reinterpret_cast<const char*>(data) + 2, qsizetype(dbSetLength));
    const QByteArray mainSetBytes(reinterpret_cast<const char*>(data) + 2 + dbSetLength,
                                  qsizetype(size - 2 - dbSetLength));

    fuzzing::ScratchFolder& app = fuzzing::scratchFolder();
    app.reset();
    QFile::remove(app.path(QStringLiteral("MainSet.ini")));
    QFile::remove(app.path(QStringLiteral("DBSet.ini")));
    if (!mainSetMissing)
        app.writeFile(QStringLiteral("MainSet.ini"), mainSetBytes);
    const auto password = [noPassword](int which) { return noPassword ? QByteArray() : QByteArray(Passwords[which]); };
    if (!dbSetMissing)
        writeDbSet(app, password(0), dbSetRest, everyUser);

    const QString root = app.root();
    QByteArray before = fuzzing::folderState(root);
    const Checked first = runCheck(app);
    if (fuzzing::folderState(root) != before)
        fuzzing::fail("the check wrote in the folder");
    if (!dbSetMissing)
        writeDbSet(app, password(1), dbSetRest, everyUser);
    before = fuzzing::folderState(root);
    const Checked second = runCheck(app);
    if (fuzzing::folderState(root) != before)
        fuzzing::fail("the check wrote in the folder");
    if (second.lines != first.lines)
        fuzzing::fail("the same settings gave other lines (run again, or with only another password)");

    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    for (size_t which = 0; which < Passwords.size(); ++which) {
        if (input.contains(Passwords[which]))
            continue; // the input wrote it somewhere else itself
        for (const QString& line : first.lines + second.lines) {
            if (line.contains(QLatin1String(Passwords[which])))
                fuzzing::fail("the password of DBSet.ini appears in a line");
        }
    }
    checkLines(second);
    checkAgainstStartUp(app, second);
    return 0;
}
