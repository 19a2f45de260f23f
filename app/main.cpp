// The viewer's entry point: start-up in order, then the message loop until the window closes.
#include "platform/application.h"
#include "platform/style.h"
#include "ui/Unit1.h"
#include "view/FrameInspection.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    Application->Initialize();
    Application->SetMainFormOnTaskbar(true);
    TStyleManager::TrySetStyle(QStringLiteral("Amakrits"));
    Application->CreateForm(Form1);
    zoetrel::AttachFrameInspection(*Form1);
    return Application->Run();
}
