// TApplication: start-up, the message loop, the program's own path and arguments, and the central
// error box that every event handler's exception ends in.
#pragma once

#include "platform/core/dispatch.h"

#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

class QApplication;
class QWidget;

namespace zoetrel {
/// What only the program knows of itself, handed in by main(): the name the toolkit is given as
/// its program name (window class, session name) and the resource path of the window icon.
struct ProgramIdentity {
    QString name;         ///< "" takes the file name the program was started by
    QString iconResource; ///< "" leaves the toolkit's default icon
};
} // namespace zoetrel

class TApplication : public QObject {
    Q_OBJECT
public:
    /// Creates the Qt application (if none exists yet) without handing it the command line, so
    /// that no file argument can be taken for a toolkit option. Sets the global `Application`.
    TApplication(int argc, char** argv, zoetrel::ProgramIdentity identity = {});
    ~TApplication() override;

    /// Names the application after its title and gives it the program's icon, if it has one.
    void Initialize();
    /// Stored only: Qt always gives the main window its own taskbar button, which is what the
    /// window code asks for by setting this.
    bool MainFormOnTaskbar() const { return mainFormOnTaskbar_; }
    void SetMainFormOnTaskbar(bool value) { mainFormOnTaskbar_ = value; }

    /// Creates a form of class T; the first form created becomes the main form.
    template <class T> void CreateForm(T*& reference) {
        reference = nullptr;
        Dispatch([&] { reference = new T(); });
        if (reference != nullptr)
            RegisterForm(reference);
    }
    QWidget* MainForm() const { return mainForm_; }

    /// Shows the main form and runs the event loop until it is closed; returns the exit code.
    int Run();

    /// Full path of the running executable.
    QString ExeName() const;
    /// Number of command-line arguments, the program's own path not counted.
    int ParamCount() const;
    /// Argument i (1-based); 0 gives the program's path; out of range gives "".
    QString ParamStr(int index) const;

    /// The executable's file name up to its first dot, lower case after its first letter.
    QString Title() const;
    /// The title rule applied to a given executable path ("/x/zoetrel" gives "Zoetrel").
    static QString TitleFor(const QString& exePath);

    /// Shows the error box for an exception that left an event handler.
    void HandleException(std::exception_ptr error);
    /// Runs an event handler; any exception it raises goes to HandleException. False if it raised.
    bool Dispatch(const std::function<void()>& handler);

    /// Text shown for a message: a full stop is added when it does not end in one.
    static QString BoxText(const QString& message);
    /// Shows a modal error box (error icon, the title as caption) with `text` as it stands.
    void ShowErrorBox(const QString& text, QMessageBox::StandardButton button);

    /// Asks a question in a modal box (question icon, the title as caption, Yes and No, Yes
    /// chosen by Enter). True for Yes.
    bool AskYesNo(const QString& text);

    /// Test seams: the arguments seen by ParamCount/ParamStr (not including the program path),
    /// and a replacement for the modal error box (caption, text).
    void SetParamsForTesting(const QStringList& params);
    using ErrorBoxHook = std::function<void(const QString& caption, const QString& text)>;
    void SetErrorBoxHookForTesting(ErrorBoxHook hook);
    /// Replaces the question box of AskYesNo: given caption and text, returns the answer.
    using QuestionHook = std::function<bool(const QString& caption, const QString& text)>;
    void SetQuestionHookForTesting(QuestionHook hook);

private:
    void RegisterForm(QWidget* form);

    // QApplication keeps references to its argc and argv for its whole life.
    QByteArray toolkitProgram_;
    int toolkitArgc_ = 1;
    char* toolkitArgv_[2] = {nullptr, nullptr};
    QString iconResource_;
    std::unique_ptr<QApplication> ownedApplication_;
    QStringList arguments_; ///< as given on the command line, program path first
    bool mainFormOnTaskbar_ = false;
    QWidget* mainForm_ = nullptr;
    QList<QPointer<QWidget>> forms_; ///< deleted with the application, before Qt goes
    ErrorBoxHook errorBoxHook_;
    QuestionHook questionHook_;
};

/// The one application object, set by TApplication's constructor.
extern TApplication* Application;
