// The web console's item of --check-setup, for each kind of [Web] section.
#include "web/WebSetupItem.h"
#include "support/TempAppFolder.h"
#include "web/PasswordHash.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

using namespace relvano;
using namespace Qt::StringLiterals;

// A certificate and its key, or a key of another certificate, made by openssl in the folder.
bool makeCertificate(const relvano::testing::TempAppFolder& app, const QString& stem) {
    QProcess openssl;
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-subj"_s,
                                 u"/CN=localhost"_s, u"-days"_s, u"2"_s, u"-keyout"_s, app.path(stem + u".key"_s),
                                 u"-out"_s, app.path(stem + u".crt"_s)});
    return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}

TEST(WebSetupItemTest, OkForLoopbackAndOffAProblemForAnOpenConsoleWithoutPasswordOrWithBadFiles) {
    relvano::testing::TempAppFolder app;
    ASSERT_TRUE(makeCertificate(app, u"a"_s));
    ASSERT_TRUE(makeCertificate(app, u"b"_s));
    const QString hash = web::hashPassword(u"12345678"_s, 1000);
    struct Case {
        QStringList web;
        bool ok;
        bool note;
    };
    const Case cases[] = {
        {{}, true, false},
        {{u"Listen=off"_s}, true, false},
        {{u"Listen=127.0.0.1:8390"_s}, true, false},
        {{u"Listen=[::1]:9000"_s, u"PasswordHash="_s + hash}, true, false},
        {{u"Listen=0.0.0.0:8390"_s}, false, false},
        {{u"Listen=0.0.0.0:8390"_s, u"PasswordHash="_s + hash}, true, true},
        {{u"Listen=0.0.0.0:8390"_s, u"PasswordHash="_s + hash, u"Certificate=a.crt"_s, u"Key=a.key"_s}, true, false},
        {{u"Listen=127.0.0.1:8390"_s, u"Certificate=a.crt"_s, u"Key=b.key"_s}, false, false},
        {{u"Listen=127.0.0.1:8390"_s, u"Certificate=missing.crt"_s, u"Key=a.key"_s}, false, false},
        {{u"Listen=127.0.0.1:8390"_s, u"Certificate=a.crt"_s}, false, false},
        {{u"Listen=127.0.0.1:8390"_s, u"Certificate=a.key"_s, u"Key=a.crt"_s}, false, false},
        {{u"Listen=127.0.0.1:8390"_s, u"PasswordHash=secret"_s}, false, false},
        {{u"Listen=everywhere"_s}, false, false},
    };
    for (const Case& test : cases) {
        relvano::testing::writeMainSet(app, QStringList{u"[Web]"_s} + test.web);
        const web::WebSetupCheck check = web::checkWebConsole(app.foundation->folder);
        EXPECT_EQ(check.item.item, u"web console"_s);
        EXPECT_EQ(check.item.ok(), test.ok)
            << test.web.join(u' ').toStdString() << ": " << check.item.problem.toStdString();
        EXPECT_EQ(!check.note.isEmpty(), test.note) << test.web.join(u' ').toStdString();
        EXPECT_FALSE(check.item.line().contains(hash)) << "never the hash in the output";
    }
}

} // namespace
