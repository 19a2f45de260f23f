// The viewer's entry point: start-up in order, then the message loop until the window closes.
#include "platform/vcl/application.h"
#include "platform/vcl/style.h"
#include "ui/Unit1.h"
#include "view/FrameInspection.h"
#include "view/FrameList.h"
#include "view/PictureFolder.h"
#include "view/PlayModes.h"

int main(int argc, char** argv) {
    // The icon is compiled into this executable (zoetrel.qrc), not into the platform library:
    // the SVG, or on Windows, whose Qt reads no SVG, the icon file of the executable's resources.
    TApplication application(argc, argv,
                             {QStringLiteral("zoetrel"), QStringLiteral(ZOETREL_ICON_RESOURCE)});
    Application->Initialize();
    Application->SetMainFormOnTaskbar(true);
    TStyleManager::TrySetStyle(QStringLiteral("Amakrits"));
    Application->CreateForm(Form1);
    zoetrel::FrameInspection* inspection = zoetrel::AttachFrameInspection(*Form1);
    zoetrel::AttachPlayModes(*Form1, *inspection);
    zoetrel::AttachPictureFolder(*Form1);
    zoetrel::AttachFrameList(*Form1, *inspection);
    return Application->Run();
}
