// TForm1's picture handlers: opening a file, placing the picture control, Open and Close.
#include "ui/Unit1.h"

void TForm1::OpenGif(const QString& Path) {
    (void)Path;
}

void TForm1::FormResize(TObject* Sender) {
    (void)Sender;
}

void TForm1::Button2Click(TObject* Sender) {
    (void)Sender;
}

void TForm1::Button1Click(TObject* Sender) {
    (void)Sender;
}
