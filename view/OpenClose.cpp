// TForm1's picture handlers: opening a file, placing the picture control, Open and Close.
#include "ui/Unit1.h"

#include "platform/graphics/gif_image.h"
#include "platform/graphics/picture.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/image.h"
#include "platform/vcl/scrollbox.h"
#include "platform/vcl/trackbar.h"

namespace {

// Centres the control in the box when it fits, else pins it near the corner, and lets the box
// scroll over its whole size. The scroll position is left alone on purpose: a resize must not
// jump the view back to the top.
void PlaceImage(TImage& image, TScrollBox& box) {
    const int w = image.Width();
    const int h = image.Height();
    const int boxWidth = box.Width();
    const int boxHeight = box.Height();
    image.SetLeft(w < boxWidth ? (boxWidth - w) / 2 : 1);
    // One pixel lower than the horizontal rule gives: that is where users have always seen it.
    image.SetTop(h < boxHeight ? (boxHeight - h) / 2 + 1 : 1);
    box.VertScrollBar()->SetRange(h + 1);
    box.HorzScrollBar()->SetRange(w + 1);
}

} // namespace

void TForm1::OpenGif(const QString& Path) {
    // The sliders go back to 100 before the load, so that their handlers size the control from
    // the old base size and not the new picture from it.
    TrackBar1->SetPosition(100);
    TrackBar2->SetPosition(100);
    Image1->SetAutoSize(true);
    Image1->Picture()->LoadFromFile(Path);
    BaseHeight = Image1->Height();
    BaseWidth = Image1->Width();
    if (auto* gif = dynamic_cast<TGIFImage*>(Image1->Picture()->Graphic())) {
        PlaceImage(*Image1, *ScrollBox1);
        gif->SetAnimate(false);
        gif->SetAnimationSpeed(TrackBar2->Position());
        gif->SetAnimate(true);
    }
}

void TForm1::FormResize(TObject* Sender) {
    (void)Sender;
    PlaceImage(*Image1, *ScrollBox1);
}

void TForm1::Button2Click(TObject* Sender) {
    (void)Sender;
    if (OpenPictureDialog1->Execute() && !OpenPictureDialog1->FileName().isEmpty())
        OpenGif(OpenPictureDialog1->FileName());
}

void TForm1::Button1Click(TObject* Sender) {
    (void)Sender;
    if (auto* gif = dynamic_cast<TGIFImage*>(Image1->Picture()->Graphic()))
        gif->SetAnimate(false);
    Image1->Picture()->SetGraphic(nullptr);
}
