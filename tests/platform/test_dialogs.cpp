// The open-picture dialog: its filter in "description|pattern" form and the test seam.
#include "platform_test.h"

#include "platform/vcl/dialogs.h"

// Checks how a filter string, with descriptions and patterns taking turns between '|' signs,
// becomes a list of name filters, and that Execute takes its answer from an installed hook. The
// hook is set on the class and not on one dialog, so the test clears it when done.
class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void name_filters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("one entry") << "GIF Image (*.gif)|*.gif" << QStringList{"GIF Image (*.gif)"};
        QTest::newRow("two patterns")
            << "Pictures|*.gif;*.bmp" << QStringList{"Pictures (*.gif *.bmp)"};
        QTest::newRow("two entries") << "GIF Image (*.gif)|*.gif|All (*.*)|*.*"
                                     << QStringList{"GIF Image (*.gif)", "All (*.*)"};
        // The patterns are added only where the description does not show them already: "GIF Image
        // (*.gif)" with *.gif stays as it is, while "All (*.*)" with *.gif gains a second pair of
        // parentheses.
        QTest::newRow("description differs")
            << "All (*.*)|*.gif" << QStringList{"All (*.*) (*.gif)"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void name_filters() {
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        QCOMPARE(zoetrel::NameFiltersOf(filter), names);
    }

    void execute_hook() {
        TOpenPictureDialog dialog;
        TOpenPictureDialog::SetExecuteHookForTesting([](TOpenPictureDialog& d) {
            d.SetFileName(QStringLiteral("/tmp/x.gif"));
            return true;
        });
        QVERIFY(dialog.Execute());
        QCOMPARE(dialog.FileName(), QStringLiteral("/tmp/x.gif"));
        TOpenPictureDialog::SetExecuteHookForTesting(nullptr);
    }
};

ZOETREL_PLATFORM_TEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
