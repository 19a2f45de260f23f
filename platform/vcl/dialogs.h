// TOpenPictureDialog: the modal file-open dialog with a preview of the selected picture.
#pragma once

#include "platform/vcl/control.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

class TOpenPictureDialog : public TComponent {
    Q_OBJECT
public:
    explicit TOpenPictureDialog(QObject* owner = nullptr) : TComponent(owner) {}

    /// "description|pattern" pairs joined by "|", e.g. "GIF Image (*.gif)|*.gif".
    QString Filter() const { return filter_; }
    void SetFilter(const QString& value) { filter_ = value; }
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& value) { fileName_ = value; }

    /// Shows the dialog modally; true when the user confirmed a choice (then FileName is it).
    bool Execute();

    /// Test seam: replaces the modal dialog; the hook sets FileName and returns the answer.
    using ExecuteHook = std::function<bool(TOpenPictureDialog& dialog)>;
    static void SetExecuteHookForTesting(ExecuteHook hook);

private:
    QString filter_;
    QString fileName_;
};

namespace zoetrel {
/// Qt name filters for a filter in "description|pattern" form, patterns separated by ";".
QStringList NameFiltersOf(const QString& filter);
} // namespace zoetrel
