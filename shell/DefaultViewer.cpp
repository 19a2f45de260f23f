// The default-viewer command: starts the helper beside the viewer with administrator rights.
#include "ui/Unit1.h"

void RunElevated(const QString& program, const QString& parameters, QWidget* owner) {
    (void)program;
    (void)parameters;
    (void)owner;
}

void TForm1::Setasgifdefaultviewer1Click(TObject* Sender) {
    (void)Sender;
}
