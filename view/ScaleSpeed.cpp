// TForm1's Scale and Speed handlers: the sliders and the checks of their number boxes.
#include "ui/Unit1.h"

void TForm1::TrackBar1Change(TObject* Sender) {
    (void)Sender;
}

void TForm1::TrackBar2Change(TObject* Sender) {
    (void)Sender;
}

void TForm1::Edit1KeyPress(TObject* Sender, char16_t& Key) {
    (void)Sender;
    (void)Key;
}

void TForm1::Edit2KeyPress(TObject* Sender, char16_t& Key) {
    (void)Sender;
    (void)Key;
}

void TForm1::Edit1Exit(TObject* Sender) {
    (void)Sender;
}

void TForm1::Edit2Exit(TObject* Sender) {
    (void)Sender;
}
