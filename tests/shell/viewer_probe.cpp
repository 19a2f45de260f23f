// Test program: the viewer's window started as the viewer starts it, reporting once the window
// has been shown what it shows and which error boxes came up. ZOETREL_PROBE_MODE=default-viewer
// chooses "Set as gif default viewer" instead, with ZOETREL_PROBE_ELEVATOR in place of pkexec.
#include "platform/core/process.h"
#include "platform/graphics/picture.h"
#include "platform/vcl/application.h"
#include "platform/vcl/image.h"
#include "platform/vcl/menus.h"
#include "probe_report.h"
#include "ui/Unit1.h"

#include <QJsonArray>
#include <QTimer>

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    Application->Initialize();
    QJsonArray errors;
    bool errorWhileVisible = false;
    TForm1* Form1 = nullptr;
    Application->SetErrorBoxHookForTesting([&](const QString&, const QString& text) {
        errors.append(text);
        errorWhileVisible = errorWhileVisible || (Form1 != nullptr && Form1->isVisible());
    });
    const bool defaultViewer = qEnvironmentVariable("ZOETREL_PROBE_MODE") == "default-viewer";
    if (defaultViewer)
        zoetrel::SetElevationProgramForTesting(qEnvironmentVariable("ZOETREL_PROBE_ELEVATOR"));

    Application->CreateForm(Form1);
    QTimer::singleShot(0, [&] {
        if (defaultViewer)
            Form1->Setasgifdefaultviewer1->Click();
        const TGraphic* graphic = Form1->Image1->Picture()->Graphic();
        QJsonObject report;
        report.insert(QStringLiteral("param1"), Application->ParamStr(1));
        report.insert(QStringLiteral("paramCount"), Application->ParamCount());
        report.insert(QStringLiteral("exe"), Application->ExeName());
        report.insert(QStringLiteral("visible"), Form1->isVisible());
        report.insert(QStringLiteral("width"), graphic != nullptr ? graphic->Width() : 0);
        report.insert(QStringLiteral("errors"), errors);
        report.insert(QStringLiteral("errorWhileVisible"), errorWhileVisible);
        WriteProbeReport(report);
        QCoreApplication::quit();
    });
    return Application->Run();
}
