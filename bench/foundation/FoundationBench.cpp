// Time per call of the conversions every frame goes through (HexToDec of frame fields, the hex
// text codec of text fields) and of a profile read in an index file of a few thousand entries.
#include "BenchConsole.h"
#include "foundation/Foundation.h"
#include "foundation/Gbk.h"
#include "foundation/HexText.h"
#include "foundation/Numbers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

using namespace relvano;
using namespace relvano::foundation;

namespace {

// Runs the body `calls` times and prints the time per call.
void measure(const char* name, int calls, const std::function<void()>& body) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        body();
    const double nanoseconds = static_cast<double>(timer.nsecsElapsed()) / calls;
    std::printf("%-44s %12.1f ns/call\n", name, nanoseconds);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    bench::BenchConsole console;
    const SystemClock clock;
    const Foundation foundation(AppFolder(dir.path()), clock, console, EventPump());

    volatile double sink = 0;
    const QString fields[] = {QStringLiteral("A0"), QStringLiteral("ff"), QStringLiteral("0FA0"),
                              QStringLiteral("1234")};
    measure("HexToDec, four fields of 2 and 4 digits", 4'000'000, [&] {
        for (const QString& field : fields)
            sink = sink + HexToDec(field);
    });
    measure("HexToDec, fraction A.8", 1'000'000, [&] { sink = sink + HexToDec(u"A.8"); });

    // A reply file of 20,000 bytes, half Chinese, as it travels in a frame.
    QString text;
    while (gbkLength(text) < 20'000)
        text += QStringLiteral("宫保鸡丁 x2, 少辣\r\n");
    const QString hex = StringToAscii(text, foundation.reporter);
    measure("StringToAscii, 20,000 bytes", 500, [&] { sink = sink + StringToAscii(text, foundation.reporter).size(); });
    measure("AsciiToString, 20,000 bytes", 500, [&] { sink = sink + AsciiToString(hex, foundation.reporter).size(); });
    measure("hexToBytes, 20,000 bytes", 2000, [&] { sink = sink + hexToBytes(hex).size(); });

    // An index file of 3,000 entries, read at its last entry.
    QByteArray index = "[INDEX]\r\n";
    for (int i = 0; i < 3000; ++i)
        index += QByteArray::number(i) + "=" + QByteArray::number(i * 117) + "\r\n";
    QFile file(dir.filePath(QStringLiteral("index.ini")));
    if (file.open(QIODevice::WriteOnly))
        file.write(index);
    file.close();
    measure("GetFromINI, last of 3,000 entries", 500,
            [&] { sink = sink + foundation.profile.GetFromINI(u"index.ini", u"INDEX", u"2999").size(); });
    return 0;
}
