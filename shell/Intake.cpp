// TForm1's intake of files: the command line at show time, dropped files, hand-off to new
// instances.
#include "ui/Unit1.h"

void TForm1::FormShow(TObject* Sender) {
    (void)Sender;
}

void TForm1::WMDropFiles(TDropHandle& Drop) {
    Drop.Finish();
}
