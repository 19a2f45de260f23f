// The label and the control it names: the access key in its caption, and what a screen reader
// hears.
#include "platform_test.h"

#include "platform/vcl/button.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/form.h"
#include "platform/vcl/label.h"
#include "platform/vcl/trackbar.h"

#include <QAccessible>

class TestLabel : public QObject {
    Q_OBJECT

private slots:
    // Alt and the access key move the focus from elsewhere to the label's FocusControl, which
    // a screen reader announces together with the label.
    void access_key_focuses_the_named_control_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("slider") << "slider";
        QTest::newRow("edit box") << "edit box";
    }
    void access_key_focuses_the_named_control() {
        QFETCH(QString, kind);
        TForm form;
        form.SetClientSize(300, 100);
        auto* elsewhere = new TButton(form.ClientArea());
        elsewhere->SetBounds(10, 60, 60, 25);
        auto* label = new TLabel(form.ClientArea());
        label->SetCaption(QStringLiteral("&Speed:"));
        label->SetLeft(10);
        label->SetTop(12);
        QWidget* named = nullptr;
        if (kind == "slider") {
            auto* slider = new TTrackBar(form.ClientArea());
            slider->SetBounds(80, 6, 200, 25);
            named = slider;
        } else {
            auto* box = new TEdit(form.ClientArea());
            box->SetBounds(80, 8, 40, 21);
            named = box;
        }
        label->SetFocusControl(named);
        QCOMPARE(label->FocusControl(), named);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        elsewhere->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(elsewhere->hasFocus(), 5000);

        QTest::keyClick(elsewhere, Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(named->hasFocus(), 5000);

        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(named);
        QVERIFY(face != nullptr);
        const auto labels = face->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->object(), label);
    }
};

ZOETREL_PLATFORM_TEST_MAIN(TestLabel)
#include "test_label.moc"
