// Test program: reports the arguments its application object sees, so a test can tell exactly
// what reached a process it started (and that the toolkit took none of them as its options).
#include "platform/core/file_names.h"
#include "platform/vcl/application.h"
#include "probe_report.h"

#include <QDir>
#include <QJsonArray>

using zoetrel::EncodeFileName;

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    QJsonArray params;
    QJsonArray bytes; // each argument's exact bytes, in hexadecimal
    for (int i = 1; i <= Application->ParamCount(); ++i) {
        params.append(Application->ParamStr(i));
        bytes.append(QString::fromLatin1(EncodeFileName(Application->ParamStr(i)).toHex()));
    }
    QJsonObject report;
    report.insert(QStringLiteral("params"), params);
    report.insert(QStringLiteral("paramBytes"), bytes);
    report.insert(QStringLiteral("exe"), Application->ExeName());
    report.insert(QStringLiteral("cwd"), QDir::currentPath());
    return WriteProbeReport(report) ? 0 : 1;
}
