// What the end-to-end tests of downloads share: an application folder with two menu files, the
// radio simulator with the PDAs a test names (no air time, whole files saved in received/), and the
// relvano binary headless against it.
#pragma once

#include "EndToEnd.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace relvano::e2e {

class MenuFilesFixture : public ::testing::Test {
protected:
    // 菜品类别表 fits one chunk, 菜品表 takes two (20,000 bytes a chunk).
    static constexpr qint64 CategoryBytes = 300;
    static constexpr qint64 DishBytes = 25000;

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        for (const char* name : {"TXT", "Log", "received"})
            QDir(folder.path()).mkpath(QString::fromLatin1(name));
        writeFile(QStringLiteral("TXT/菜品类别表.TXT"), QByteArray(CategoryBytes, 'c'));
        writeFile(QStringLiteral("TXT/菜品表.TXT"), QByteArray(DishBytes, 'd'));
    }

    void writeFile(const QString& relative, const QByteArray& bytes) {
        QFile file(folder.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Starts the simulator with the PDAs ("1:0x0101") and extra options, then the server against
    // it, and waits until every PDA has joined.
    void start(const QStringList& pdas, const QStringList& simOptions = {}) {
        ASSERT_NO_FATAL_FAILURE(startRadio(pdas, simOptions));
        startServer(server);
        for (const QString& pda : pdas) {
            const QString number = pda.section(u':', 0, 0);
            ASSERT_TRUE(radio.waitForLine(u"^registered PDA " + number + u" at .*: accepted").hasMatch())
                << radio.transcript().toStdString() << server.transcript().toStdString();
        }
    }

    // Starts the simulator with the PDAs and extra options and points MainSet.ini at it.
    void startRadio(const QStringList& pdas, const QStringList& simOptions = {}) {
        QStringList arguments{QStringLiteral("--port"),     QStringLiteral("0"),
                              QStringLiteral("--out"),      folder.filePath(QStringLiteral("received")),
                              QStringLiteral("--air-rate"), QStringLiteral("0")};
        for (const QString& pda : pdas)
            arguments << QStringLiteral("--pda") << pda;
        ASSERT_TRUE(radio.start(binary("tools/radio-sim/relvano-radio-sim"), arguments + simOptions));
        const QRegularExpressionMatch listening = radio.waitForLine(QStringLiteral("^listening on (\\d+)$"));
        ASSERT_TRUE(listening.hasMatch()) << radio.transcript().toStdString();
        // UDP notifications go nowhere here: no upload is made.
        writeFile(QStringLiteral("MainSet.ini"), udpMainSet(listening.captured(1), freeUdpPort(), freeUdpPort()));
    }

    // Starts relvano headless on the folder and waits until its radio is up.
    void startServer(Child& child) {
        ASSERT_TRUE(child.start(binary("src/app/relvano"),
                                {QStringLiteral("--app-dir"), folder.path(), QStringLiteral("--headless")}));
        ASSERT_TRUE(child.waitForLine(QStringLiteral("^status: 设备初始化成功！$")).hasMatch())
            << child.transcript().toStdString();
    }

    // Waits for each line after the last one matched, in order, matched whole.
    void expectLines(Child& child, const QStringList& lines) {
        for (const QString& line : lines) {
            EXPECT_TRUE(child.waitForLine(u'^' + QRegularExpression::escape(line) + u'$').hasMatch())
                << "no line: " << line.toStdString() << "\n"
                << child.transcript().toStdString() << radio.transcript().toStdString();
        }
    }

    QTemporaryDir folder;
    Child radio{QStringLiteral("relvano-radio-sim")};
    Child server{QStringLiteral("relvano")};
};

} // namespace relvano::e2e
