// TForm1: the viewer's one window, its components in declaration order, and its handlers.
#pragma once

#include "platform/vcl/form.h"

#include <QString>
#include <cstdint>
#include <functional>

class TImage;
class TPanel;
class TButton;
class TTrackBar;
class TLabel;
class TEdit;
class TMainMenu;
class TMenuItem;
class TOpenPictureDialog;
class TScrollBox;
class TPopupMenu;

class TForm1 : public TForm {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    TImage* Image1;
    TPanel* Panel2;
    TPanel* Panel3;
    TButton* Button1;
    TButton* Button2;
    TTrackBar* TrackBar1;
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TEdit* Edit1;
    TEdit* Edit2;
    TLabel* Label4;
    TMainMenu* MainMenu1;
    TMenuItem* File1;
    TMenuItem* Open1;
    TMenuItem* Exit1;
    TOpenPictureDialog* OpenPictureDialog1;
    TScrollBox* ScrollBox1;
    TPopupMenu* PopupMenu1;
    TMenuItem* Open11;
    TMenuItem* Close1;
    TTrackBar* TrackBar2;
    TMenuItem* Setting1;
    TMenuItem* Setasgifdefaultviewer1;

    // ui/Unit1.cpp
    void FormCreate(TObject* Sender);
    // view/OpenClose.cpp
    void FormResize(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button1Click(TObject* Sender);
    // view/ScaleSpeed.cpp
    void TrackBar1Change(TObject* Sender);
    void TrackBar2Change(TObject* Sender);
    void Edit1KeyPress(TObject* Sender, char16_t& Key);
    void Edit2KeyPress(TObject* Sender, char16_t& Key);
    void Edit1Exit(TObject* Sender);
    void Edit2Exit(TObject* Sender);
    // shell/Intake.cpp
    void FormShow(TObject* Sender);
    void WMDropFiles(zoetrel::DropHandle& Drop);
    // shell/DefaultViewer.cpp
    void Setasgifdefaultviewer1Click(TObject* Sender);

    // view/OpenClose.cpp; public for the commands that open pictures beside the window's own
    void OpenGif(const QString& Path);

private:
    friend class TForm1TestAccess;

    // ui/Unit1.cpp
    void NameForAccessibility();
    /// A handler of this window bound for an event, run through handlerProbe_.
    template <class... Args>
    std::function<void(Args...)> Wire(const char* name, void (TForm1::*handler)(Args...));
    /// Test seam: told the name of each wired handler about to run; false skips the handler.
    std::function<bool(const char* handler)> handlerProbe_;
};

/// The main window, set by Application->CreateForm.
extern TForm1* Form1;

/// The picture control's size at 100 % scale: written at creation and after each load, read by
/// the Scale handler.
extern std::int32_t BaseWidth;
extern std::int32_t BaseHeight;
