/*
 * Checks writeFileAtomically by its result, the content read back and a listing of the whole
 * folder. The listing takes in hidden and system entries, so a temporary file left behind shows up
 * whatever its name.
 */
#include "foundation/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace relvano::foundation;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    // A file that can't be opened reads as empty too, so a test for empty content must also check
    // that the file exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST(AtomicFileTest, WritesAndReplacesWithoutLeavingTemporaries) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("订单.TXT"));
    ASSERT_TRUE(writeFileAtomically(path, QByteArray("first, longer content")));
    // 3 bytes replace 21, so a write that did not drop the old content would leave its tail
    // behind.
    ASSERT_TRUE(writeFileAtomically(path, QByteArray("2nd")));
    EXPECT_EQ(readAll(path), QByteArray("2nd"));
    ASSERT_TRUE(writeFileAtomically(path, QByteArray()));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(readAll(path), QByteArray());
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("订单.TXT")});
}

TEST(AtomicFileTest, FailuresLeaveTheOldFileAndNoTemporary) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("folder.TXT"));
    const QString old = dir.filePath(QStringLiteral("old.TXT"));
    ASSERT_TRUE(writeFileAtomically(old, QByteArray("old")));
    struct Case {
        const char* name;
        QString path;
    };
    const Case cases[] = {
        {"missing folder", dir.filePath(QStringLiteral("missing/x.TXT"))},
        {"path names a folder", dir.filePath(QStringLiteral("folder.TXT"))},
        {"empty path", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileWriteFailure failure;
        EXPECT_FALSE(writeFileAtomically(c.path, QByteArray("new"), &failure));
        EXPECT_NE(failure.number, 0);
        EXPECT_FALSE(failure.description.isEmpty());
    }
    EXPECT_EQ(readAll(old), QByteArray("old"));
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("folder.TXT"), QStringLiteral("old.TXT")}));
    // The folder stood as the target of a refused write, so a temporary placed inside it would
    // show here and not in the listing above.
    EXPECT_TRUE(entries(dir.filePath(QStringLiteral("folder.TXT"))).isEmpty());
}

} // namespace
