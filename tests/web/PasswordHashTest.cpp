// The stored form of the web console's password: PBKDF2-SHA256, salted, never the password.
#include "web/PasswordHash.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using namespace relvano::web;

TEST(PasswordHashTest, StoresOnlyASaltedHashThatTheRightPasswordGives) {
    const QString stored = hashPassword(QStringLiteral("correct horse 密码"));
    const QStringList parts = stored.split(u'$');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], u"pbkdf2-sha256");
    EXPECT_GE(parts[1].toInt(), 100000);
    EXPECT_EQ(QByteArray::fromBase64(parts[2].toLatin1()).size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);
    EXPECT_FALSE(stored.contains(u"horse"));
    EXPECT_TRUE(verifyPassword(QStringLiteral("correct horse 密码"), stored));
    EXPECT_FALSE(verifyPassword(QStringLiteral("correct horse 密"), stored));
    EXPECT_FALSE(verifyPassword(QString(), stored));
    // A fresh salt each time.
    EXPECT_NE(hashPassword(QStringLiteral("correct horse 密码")), stored);
}

TEST(PasswordHashTest, KnownVectorOfPbkdf2Sha256) {
    // RFC 7914's PBKDF2-HMAC-SHA256 test vector: "passwd", salt "salt", 1 iteration.
    const QString stored =
        QStringLiteral("pbkdf2-sha256$1$") + QString::fromLatin1(QByteArray("salt").toBase64()) + u'$' +
        QString::fromLatin1(QByteArray::fromHex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b"
                                                "9d57c20dacbc")
                                .toBase64());
    EXPECT_TRUE(verifyPassword(QStringLiteral("passwd"), stored));
}

TEST(PasswordHashTest, RefusesTextsThatAreNoSuchHash) {
    const QString good = hashPassword(QStringLiteral("12345678"), 1000);
    const QStringList parts = good.split(u'$');
    const QString bad[] = {
        QString(),
        QStringLiteral("12345678"),
        QStringLiteral("pbkdf2-sha1$1000$") + parts[2] + u'$' + parts[3],
        QStringLiteral("pbkdf2-sha256$x$") + parts[2] + u'$' + parts[3],
        QStringLiteral("pbkdf2-sha256$0$") + parts[2] + u'$' + parts[3],
        QStringLiteral("pbkdf2-sha256$99999999999$") + parts[2] + u'$' + parts[3],
        QStringLiteral("pbkdf2-sha256$1000$!!$") + parts[3],
        QStringLiteral("pbkdf2-sha256$1000$") + parts[2] + u"$AAAA",
        good + u"$extra",
    };
    EXPECT_TRUE(isPasswordHash(good));
    for (const QString& text : bad) {
        EXPECT_FALSE(isPasswordHash(text)) << text.toStdString();
        EXPECT_FALSE(verifyPassword(QStringLiteral("12345678"), text)) << text.toStdString();
    }
}

} // namespace
