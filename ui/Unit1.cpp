// TForm1's components: created in declaration order with their layout and settings, their events
// wired to the handlers, and the creation handler FormCreate.
#include "ui/Unit1.h"

#include "platform/graphics/picture_kinds.h"
#include "platform/vcl/application.h"
#include "platform/vcl/button.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/image.h"
#include "platform/vcl/label.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/scrollbox.h"
#include "platform/vcl/trackbar.h"

// Builds the viewer's window in code: a scrolling picture area above a bottom panel of buttons,
// sliders and edits, with a main menu and a context menu. The constructor creates and lays out the
// components, then applies tab order and accessible names, then connects events through Wire, and
// last of all dispatches FormCreate. Handlers are therefore not yet attached while the controls
// receive their starting values. The globals are shared state: FormCreate fills the base size from
// Image1, and the destructor clears Form1 if it points to the dying window.
TForm1* Form1 = nullptr;
std::int32_t BaseWidth = 0;
std::int32_t BaseHeight = 0;

// Makes an event callback that runs `handler` on this form unless handlerProbe_ is set and returns
// false for `name`. The probe is looked up at each event, not at wiring time, so one installed
// later still takes effect. `name` is kept as a bare pointer and must outlive the callback, as the
// string literals passed here do.
template <class... Args>
std::function<void(Args...)> TForm1::Wire(const char* name, void (TForm1::*handler)(Args...)) {
    // Captures the form by pointer, so the callback must not run once the form is gone.
    return [this, name, handler](Args... args) {
        if (!handlerProbe_ || handlerProbe_(name))
            (this->*handler)(std::forward<Args>(args)...);
    };
}

namespace {

// Settings shared by both sliders, which differ only in their upper end. The range is set before
// the position, so 100 already lies inside it: the very top for TrackBar1 (1 to 100), a tenth of
// the way for TrackBar2 (1 to 1000).
void SetUpTrackBar(TTrackBar& bar, int max) {
    bar.SetMin(1);
    bar.SetMax(max);
    bar.SetPosition(100);
    bar.SetPositionToolTipRight(true);
    bar.SetLineSize(1);
    bar.SetPageSize(2);
    bar.SetFrequency(1);
    bar.SetThumbLength(20);
}

} // namespace

// The order of steps matters: a parent has to exist before the children built on it, and the
// events are wired only after all components have their values.
TForm1::TForm1(QWidget* parent) : TForm(parent) {
    SetName(QStringLiteral("Form1"));
    SetCaption(QStringLiteral("Zoetrel"));
    // Set before any label exists, because labels take their size from this font.
    SetFont(zoetrel::NearestFont(QStringLiteral("Tahoma"), 8));
    // The height is the sum of the two panels below, 392 + 68 = 460.
    SetClientSize(572, 460);
    QWidget* client = ClientArea();

    // Image1 is declared first; its parent, ScrollBox1, takes it in once it exists.
    Image1 = new TImage(nullptr);
    Image1->SetName(QStringLiteral("Image1"));

    Panel2 = new TPanel(client);
    Panel2->SetName(QStringLiteral("Panel2"));
    Panel2->SetBounds(0, 0, 572, 392);
    Panel2->SetTabOrder(0);

    Panel3 = new TPanel(client);
    Panel3->SetName(QStringLiteral("Panel3"));
    Panel3->SetBounds(0, 392, 572, 68);
    Panel3->SetAlign(TAlign::alBottom);
    Panel3->SetTabOrder(1);
    // Set only after Panel3 is aligned to the bottom, so that Panel2 takes the space left above
    // it.
    Panel2->SetAlign(TAlign::alClient);

    Button1 = new TButton(Panel3);
    Button1->SetName(QStringLiteral("Button1"));
    Button1->SetCaption(QStringLiteral("Close"));
    Button1->SetBounds(18, 36, 61, 25);
    // Tab order follows these numbers, not the order of creation. On Panel3 it runs Open,
    // TrackBar1, Edit1, Edit2, Close, TrackBar2.
    Button1->SetTabOrder(4);

    Button2 = new TButton(Panel3);
    Button2->SetName(QStringLiteral("Button2"));
    Button2->SetCaption(QStringLiteral("Open"));
    Button2->SetBounds(18, 5, 61, 25);
    Button2->SetTabOrder(0);

    TrackBar1 = new TTrackBar(Panel3);
    TrackBar1->SetName(QStringLiteral("TrackBar1"));
    SetUpTrackBar(*TrackBar1, 100);
    TrackBar1->SetBounds(119, 6, 377, 25);
    TrackBar1->SetTabOrder(1);

    // Labels size themselves to their caption in the window's font.
    Label1 = new TLabel(Panel3);
    Label1->SetName(QStringLiteral("Label1"));
    Label1->SetCaption(QStringLiteral("Scale:"));
    Label1->SetLeft(85);
    Label1->SetTop(10);
    // The bar's left edge minus the label's, less a gap of 2, leaves 32 pixels. Moving TrackBar1
    // or this label means changing the figures here too.
    Label1->SetMaxWidth(119 - 85 - 2); // clear of TrackBar1

    Label2 = new TLabel(Panel3);
    Label2->SetName(QStringLiteral("Label2"));
    Label2->SetCaption(QStringLiteral("Speed:"));
    Label2->SetLeft(83);
    Label2->SetTop(38);
    // Again 32 pixels; 117 is the left edge given to TrackBar2, which is created further down.
    Label2->SetMaxWidth(117 - 83 - 2); // clear of TrackBar2

    Label3 = new TLabel(Panel3);
    Label3->SetName(QStringLiteral("Label3"));
    Label3->SetCaption(QStringLiteral("%"));
    Label3->SetLeft(543);
    Label3->SetTop(12);

    Edit1 = new TEdit(Panel3);
    Edit1->SetName(QStringLiteral("Edit1"));
    Edit1->SetMaxLength(4);
    // Matches the starting position that SetUpTrackBar gives TrackBar1, so slider and edit agree
    // from the start.
    Edit1->SetText(QStringLiteral("100"));
    Edit1->SetBounds(500, 8, 37, 21);
    Edit1->SetTabOrder(2);

    Edit2 = new TEdit(Panel3);
    Edit2->SetName(QStringLiteral("Edit2"));
    // Four characters are just enough for 1000, the upper end of TrackBar2.
    Edit2->SetMaxLength(4);
    Edit2->SetText(QStringLiteral("100"));
    Edit2->SetBounds(500, 38, 37, 21);
    Edit2->SetTabOrder(3);

    Label4 = new TLabel(Panel3);
    Label4->SetName(QStringLiteral("Label4"));
    Label4->SetCaption(QStringLiteral("%"));
    Label4->SetLeft(543);
    Label4->SetTop(41);

    MainMenu1 = new TMainMenu(this);
    MainMenu1->SetName(QStringLiteral("MainMenu1"));

    File1 = new TMenuItem(this);
    File1->SetName(QStringLiteral("File1"));
    File1->SetCaption(QStringLiteral("File"));
    MainMenu1->Add(File1);

    Open1 = new TMenuItem(this);
    Open1->SetName(QStringLiteral("Open1"));
    Open1->SetCaption(QStringLiteral("Open"));
    File1->Add(Open1);

    Exit1 = new TMenuItem(this);
    Exit1->SetName(QStringLiteral("Exit1"));
    Exit1->SetCaption(QStringLiteral("Close"));
    File1->Add(Exit1);

    OpenPictureDialog1 = new TOpenPictureDialog(this);
    OpenPictureDialog1->SetName(QStringLiteral("OpenPictureDialog1"));
    // GIF first and chosen, as the dialog always offered; every other kind the viewer opens
    // can be picked under "All pictures".
    OpenPictureDialog1->SetFilter(QStringLiteral("GIF Image (*.gif)|*.gif|All pictures|") +
                                  zoetrel::PicturePatterns());

    ScrollBox1 = new TScrollBox(Panel2);
    ScrollBox1->SetName(QStringLiteral("ScrollBox1"));
    // Leaves one pixel on each side of Panel2: 570 by 390 inside 572 by 392.
    ScrollBox1->SetBounds(1, 1, 570, 390);
    ScrollBox1->SetAlign(TAlign::alClient);
    ScrollBox1->SetTabOrder(0);

    Image1->SetParent(ScrollBox1->ClientArea());
    // A starting size only: FormCreate records whatever size Image1 has once the settings below
    // are applied.
    Image1->SetBounds(82, 1, 423, 326);
    Image1->SetAlign(TAlign::alCustom);
    Image1->SetAutoSize(true);
    Image1->SetCenter(true);
    Image1->SetProportional(true);
    Image1->SetIncrementalDisplay(true);

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetName(QStringLiteral("PopupMenu1"));
    // The picture and the scroll box share one menu, so it opens over the image as well as over
    // the empty area around it.
    Image1->SetPopupMenu(PopupMenu1);
    ScrollBox1->SetPopupMenu(PopupMenu1);

    Open11 = new TMenuItem(this);
    Open11->SetName(QStringLiteral("Open11"));
    Open11->SetCaption(QStringLiteral("Open"));
    PopupMenu1->Add(Open11);

    Close1 = new TMenuItem(this);
    Close1->SetName(QStringLiteral("Close1"));
    Close1->SetCaption(QStringLiteral("Close"));
    PopupMenu1->Add(Close1);

    TrackBar2 = new TTrackBar(Panel3);
    TrackBar2->SetName(QStringLiteral("TrackBar2"));
    // The upper end is 1000 here, against 100 for TrackBar1.
    SetUpTrackBar(*TrackBar2, 1000);
    TrackBar2->SetBounds(117, 35, 377, 25);
    TrackBar2->SetTabOrder(5);

    Setting1 = new TMenuItem(this);
    Setting1->SetName(QStringLiteral("Setting1"));
    Setting1->SetCaption(QStringLiteral("Setting"));
    // Hides the menu together with its one item, which is still built and wired like the others.
    Setting1->SetVisible(false);
    MainMenu1->Add(Setting1);

    Setasgifdefaultviewer1 = new TMenuItem(this);
    Setasgifdefaultviewer1->SetName(QStringLiteral("Setasgifdefaultviewer1"));
    Setasgifdefaultviewer1->SetCaption(QStringLiteral("Set as gif default viewer"));
    Setting1->Add(Setasgifdefaultviewer1);

    SetMenu(MainMenu1);
    // Has to follow every SetTabOrder call above, TrackBar2's being the last of them.
    zoetrel::ApplyTabOrder(this);
    // Keyboard users reach the picture's context menu with the Menu key or Shift+F10.
    SetKeyboardMenu(PopupMenu1, ScrollBox1);
    NameForAccessibility();

    // Wiring starts here, after the positions and texts are set, so none of those calls can run a
    // handler of this form.
    OnResize = Wire("FormResize", &TForm1::FormResize);
    OnShow = Wire("FormShow", &TForm1::FormShow);
    OnDropFiles = Wire("WMDropFiles", &TForm1::WMDropFiles);
    // The button, the File menu item and the context menu item share one handler. The name passed
    // is the handler's, so handlerProbe_ cannot tell which of the three was used.
    Button2->OnClick = Wire("Button2Click", &TForm1::Button2Click);
    Open1->OnClick = Wire("Button2Click", &TForm1::Button2Click);
    Open11->OnClick = Wire("Button2Click", &TForm1::Button2Click);
    // Closing has the same three ways in, again under a single name.
    Button1->OnClick = Wire("Button1Click", &TForm1::Button1Click);
    Exit1->OnClick = Wire("Button1Click", &TForm1::Button1Click);
    Close1->OnClick = Wire("Button1Click", &TForm1::Button1Click);
    TrackBar1->OnChange = Wire("TrackBar1Change", &TForm1::TrackBar1Change);
    TrackBar2->OnChange = Wire("TrackBar2Change", &TForm1::TrackBar2Change);
    Edit1->OnKeyPress = Wire("Edit1KeyPress", &TForm1::Edit1KeyPress);
    Edit1->OnExit = Wire("Edit1Exit", &TForm1::Edit1Exit);
    Edit2->OnKeyPress = Wire("Edit2KeyPress", &TForm1::Edit2KeyPress);
    Edit2->OnExit = Wire("Edit2Exit", &TForm1::Edit2Exit);
    Setasgifdefaultviewer1->OnClick =
        Wire("Setasgifdefaultviewer1Click", &TForm1::Setasgifdefaultviewer1Click);

    // Comes last because FormCreate reads Image1's final size. It calls the handler directly and
    // not through Wire, so handlerProbe_ is not asked about it.
    zoetrel::DispatchEvent([this] { FormCreate(this); });
}

// Clears the global only when it refers to this object, so destroying another instance leaves a
// valid Form1 alone.
TForm1::~TForm1() {
    if (Form1 == this)
        Form1 = nullptr;
}

// What a screen reader announces for each control; the labels name the control beside them.
void TForm1::NameForAccessibility() {
    Button2->SetAccessibleName(QStringLiteral("Open"));
    Button1->SetAccessibleName(QStringLiteral("Close"));
    TrackBar1->SetAccessibleName(QStringLiteral("Scale"));
    TrackBar2->SetAccessibleName(QStringLiteral("Speed"));
    // Says "percent" to set the edit apart from the slider, which is announced as plain "Scale".
    Edit1->SetAccessibleName(QStringLiteral("Scale percent"));
    Edit2->SetAccessibleName(QStringLiteral("Speed percent"));
    ScrollBox1->SetAccessibleName(QStringLiteral("Picture area"));
    Image1->SetAccessibleName(QStringLiteral("Picture"));
    // The word labels point to the sliders and the "%" labels to the edits. All four targets must
    // exist by now, which is why the constructor calls this after building the controls.
    Label1->SetFocusControl(TrackBar1);
    Label2->SetFocusControl(TrackBar2);
    Label3->SetFocusControl(Edit1);
    Label4->SetFocusControl(Edit2);
}

// Runs once, at the end of construction, and keeps Image1's size at that moment as the base size
// for the rest of the program.
void TForm1::FormCreate(TObject* Sender) {
    (void)Sender;
    DragAcceptFiles(true);
    BaseHeight = Image1->Height();
    BaseWidth = Image1->Width();
}
