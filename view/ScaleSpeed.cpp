// TForm1's Scale and Speed handlers: the sliders and the checks of their number boxes.
#include "ui/Unit1.h"

#include "platform/core/convert.h"
#include "platform/graphics/gif_image.h"
#include "platform/graphics/picture.h"
#include "platform/vcl/application.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/image.h"
#include "platform/vcl/trackbar.h"

namespace {

constexpr std::int32_t kScaleBound = 100;
constexpr std::int32_t kSpeedBound = 1000;

constexpr char16_t kBackspace = 8;
constexpr char16_t kCarriageReturn = 13;
constexpr char16_t kDelete = 127;

// `percent` of `base`, with a wrapping 32-bit product as the window has always computed it.
std::int32_t Percentage(std::int32_t percent, std::int32_t base) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(percent) * base) / 100;
}

bool IsDigit(char16_t key) {
    return key >= u'0' && key <= u'9';
}

bool IsBoxKey(char16_t key) {
    return key == kBackspace || key == kCarriageReturn || key == u'-' || IsDigit(key) ||
           key == kDelete;
}

// Mends the box's text into a number the slider takes, then moves the slider there. Text that is
// not a whole number raises and leaves the slider where it stands.
void CheckBox(TEdit& box, TTrackBar& slider, std::int32_t bound) {
    if (box.Text().isEmpty())
        box.SetText(QStringLiteral("1"));
    if (box.Text() == QStringLiteral("0"))
        box.SetText(QStringLiteral("1"));
    if (StrToInt(box.Text()) > bound)
        box.SetText(IntToStr(bound));
    slider.SetPosition(StrToInt(box.Text()));
}

void CheckKey(TEdit& box, TTrackBar& slider, std::int32_t bound, char16_t& key) {
    if (!IsBoxKey(key))
        key = 0;
    // An error here would lose the key, and with it any way to type the bad text away: the keys
    // that can mend the text report the error and still reach the box.
    if (key == kBackspace || key == kDelete || IsDigit(key)) {
        Application->Dispatch([&] { CheckBox(box, slider, bound); });
        return;
    }
    CheckBox(box, slider, bound);
}

} // namespace

void TForm1::TrackBar1Change(TObject* Sender) {
    (void)Sender;
    const std::int32_t position = TrackBar1->Position();
    Edit1->SetText(IntToStr(position));
    Image1->SetAutoSize(false);
    Image1->SetHeight(Percentage(position, BaseHeight));
    Image1->SetWidth(Percentage(position, BaseWidth));
    Resize();
}

void TForm1::TrackBar2Change(TObject* Sender) {
    (void)Sender;
    const std::int32_t position = TrackBar2->Position();
    Edit2->SetText(IntToStr(position));
    if (auto* gif = dynamic_cast<TGIFImage*>(Image1->Picture()->Graphic())) {
        gif->SetAnimate(false);
        gif->SetAnimationSpeed(position);
        gif->SetAnimate(true);
    }
}

void TForm1::Edit1KeyPress(TObject* Sender, char16_t& Key) {
    (void)Sender;
    CheckKey(*Edit1, *TrackBar1, kScaleBound, Key);
}

void TForm1::Edit2KeyPress(TObject* Sender, char16_t& Key) {
    (void)Sender;
    CheckKey(*Edit2, *TrackBar2, kSpeedBound, Key);
}

void TForm1::Edit1Exit(TObject* Sender) {
    (void)Sender;
    CheckBox(*Edit1, *TrackBar1, kScaleBound);
}

void TForm1::Edit2Exit(TObject* Sender) {
    (void)Sender;
    CheckBox(*Edit2, *TrackBar2, kSpeedBound);
}
