// TApplication: start-up, the message loop, the program's own path and arguments, and the central
// error box that every event handler's exception ends in.
#include "platform/vcl/application.h"

#include "platform/core/dispatch.h"

#include "platform/core/exception.h"
#include "platform/core/process.h"
#include "platform/vcl/form.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <new>

// Starts Qt, owns the forms, runs the event loop and brings exceptions to one error box. An
// exception arrives at HandleException() either through the error sink set by the constructor or
// from GuardedApplication, which catches what escapes a Qt event. MessageOf() then words it, and
// ShowErrorBox() shows it or passes it to a test hook. Forms have to be created before Run(),
// which returns 0 at once when there is no main form.
TApplication* Application = nullptr;

namespace {

/// A QApplication that lets no exception cross the event loop: whatever escapes an event ends in
/// the central error box.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;

    // The error is kept and handled after the catch block has ended, because the box runs an event
    // loop of its own and further events, with further exceptions, can come through here
    // meanwhile.
    bool notify(QObject* receiver, QEvent* event) override {
        std::exception_ptr error;
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            error = std::current_exception();
        }
        if (Application != nullptr)
            Application->HandleException(error);
        return false;
    }
};

// Rethrows the exception to sort it by type. std::bad_alloc must be caught before std::exception,
// its base class, or its own wording would never be used.
QString MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const zoetrel::Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Runs a modal box; the control that had the keyboard gets it back when the box is dismissed:
// without a window manager, or with one that activates another window, it would be lost.
int ExecKeepingFocus(QMessageBox& box) {
    // QPointer becomes null if the widget is destroyed while the box is open, so the check below
    // never touches a dead one.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const int result = box.exec();
    if (focus != nullptr && focus->isVisible() && focus->isEnabled()) {
        // Keyboard input goes to the active window only, so the window is activated before the
        // focus is set.
        if (!focus->isActiveWindow())
            focus->activateWindow();
        focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    return result;
}

} // namespace

TApplication::TApplication(int argc, char** argv, zoetrel::ProgramIdentity identity)
    : iconResource_(std::move(identity.iconResource)) {
    arguments_ = zoetrel::ProgramArguments(argc, argv);
    // A Qt application that already exists is used as it is and not owned, so the destructor
    // leaves it alone.
    if (QCoreApplication::instance() == nullptr) {
        // Only the program name reaches Qt, so that no file argument is read as a Qt option.
        toolkitProgram_ = identity.name.isEmpty()
                              ? QFile::encodeName(QFileInfo(arguments_.value(0)).fileName())
                              : identity.name.toLocal8Bit();
        // Points into toolkitProgram_'s own buffer, which must therefore stay unchanged as long as
        // the Qt application lives.
        toolkitArgv_[0] = toolkitProgram_.data();
        ownedApplication_ = std::make_unique<GuardedApplication>(toolkitArgc_, toolkitArgv_);
    }
    Application = this;
    // The sink captures this object, which is why the destructor has to clear it.
    zoetrel::SetErrorSink([this](std::exception_ptr error) { HandleException(error); });
}

// Forms are deleted while Qt still exists, since a widget must not outlive its QApplication. One
// already destroyed elsewhere is null in its QPointer, and deleting null does nothing. The global
// and the sink are cleared only if `Application` is still this object, so those of a later one
// stay in place.
TApplication::~TApplication() {
    for (const QPointer<QWidget>& form : forms_)
        delete form.data();
    forms_.clear();
    if (Application == this) {
        Application = nullptr;
        zoetrel::SetErrorSink({});
    }
    ownedApplication_.reset();
}

void TApplication::Initialize() {
    QCoreApplication::setApplicationName(Title());
    if (iconResource_.isEmpty())
        return;
    const QIcon icon(iconResource_);
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

int TApplication::Run() {
    if (mainForm_ == nullptr)
        return 0;
    // With this attribute the form counts among the windows whose closing ends exec().
    mainForm_->setAttribute(Qt::WA_QuitOnClose, true);
    mainForm_->show();
    return QApplication::exec();
}

QString TApplication::ExeName() const {
    const QString path = QCoreApplication::applicationFilePath();
    if (!path.isEmpty())
        return path;
    return arguments_.isEmpty() ? QString() : QFileInfo(arguments_.first()).absoluteFilePath();
}

int TApplication::ParamCount() const {
    return static_cast<int>(arguments_.size()) - 1;
}

QString TApplication::ParamStr(int index) const {
    if (index == 0)
        return ExeName();
    if (index < 0 || index >= arguments_.size())
        return QString();
    return arguments_.at(index);
}

QString TApplication::Title() const {
    return TitleFor(ExeName());
}

// Cuts at the first dot, not the last: "/x/myTool.v2.exe" gives "Mytool", and a name that starts
// with a dot gives "".
QString TApplication::TitleFor(const QString& exePath) {
    QString name = QFileInfo(exePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString TApplication::BoxText(const QString& message) {
    if (message.isEmpty() || message.endsWith(QLatin1Char('.')))
        return message;
    return message + QLatin1Char('.');
}

void TApplication::HandleException(std::exception_ptr error) {
    // std::rethrow_exception, used by MessageOf(), must not be given a null pointer.
    if (error == nullptr)
        return;
    ShowErrorBox(BoxText(MessageOf(error)), QMessageBox::Ok);
}

bool TApplication::Dispatch(const std::function<void()>& handler) {
    return zoetrel::DispatchEvent(handler);
}

void TApplication::ShowErrorBox(const QString& text, QMessageBox::StandardButton button) {
    const QString caption = Title();
    // With a hook set, no box is created, so a test does not wait for a click.
    if (errorBoxHook_) {
        errorBoxHook_(caption, text);
        return;
    }
    // A box raised before the window is shown (at show time) is centred on the screen instead.
    QWidget* owner = QApplication::activeWindow();
    if (owner == nullptr && mainForm_ != nullptr && mainForm_->isVisible())
        owner = mainForm_;
    QMessageBox box(QMessageBox::Critical, caption, text, button, owner);
    ExecKeepingFocus(box);
}

bool TApplication::AskYesNo(const QString& text) {
    const QString caption = Title();
    if (questionHook_)
        return questionHook_(caption, text);
    QWidget* owner = QApplication::activeWindow();
    if (owner == nullptr && mainForm_ != nullptr && mainForm_->isVisible())
        owner = mainForm_;
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    owner);
    box.setDefaultButton(QMessageBox::Yes);
    // Closing the box with Escape counts as No, the button Qt picks for it here.
    return ExecKeepingFocus(box) == QMessageBox::Yes;
}

void TApplication::SetQuestionHookForTesting(QuestionHook hook) {
    questionHook_ = std::move(hook);
}

void TApplication::SetParamsForTesting(const QStringList& params) {
    // Keeps the program path at index 0, so that ParamStr(1) is still the first argument.
    const QString program = arguments_.isEmpty() ? QString() : arguments_.first();
    arguments_ = QStringList{program} + params;
}

void TApplication::SetErrorBoxHookForTesting(ErrorBoxHook hook) {
    errorBoxHook_ = std::move(hook);
}

// CreateForm() calls this only once the constructor has succeeded, so a form that threw never
// becomes the main form.
void TApplication::RegisterForm(QWidget* form) {
    forms_.append(QPointer<QWidget>(form));
    if (mainForm_ == nullptr)
        mainForm_ = form;
}
