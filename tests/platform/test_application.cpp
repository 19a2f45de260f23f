// The central error handler: box text and caption, and that the event loop goes on afterwards.
#include "platform_test.h"

#include "platform/core/exception.h"
#include "platform/vcl/button.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <stdexcept>

using platformtest::ErrorBoxes;

class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void box_text_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no stop") << "File not found"
                                 << "File not found.";
        QTest::newRow("stop kept") << "File not found."
                                   << "File not found.";
        QTest::newRow("quote at end") << "'x' is not a valid integer value"
                                      << "'x' is not a valid integer value.";
        QTest::newRow("ellipsis") << "Wait..."
                                  << "Wait...";
        QTest::newRow("question") << "Really?"
                                  << "Really?.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void box_text() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(TApplication::BoxText(message), shown);
    }

    void title_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/zoetrel"
                               << "Zoetrel";
        QTest::newRow("windows exe") << "C:/Program Files/Zoetrel/Zoetrel.exe"
                                     << "Zoetrel";
        QTest::newRow("upper case") << "/opt/ZOETREL"
                                    << "Zoetrel";
        QTest::newRow("first dot") << "/x/my.viewer.exe"
                                   << "My";
        QTest::newRow("lower first letter") << "/x/gifView"
                                            << "Gifview";
    }
    void title() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(TApplication::TitleFor(path), title);
    }

    // A handler's error shows the message, with the title as caption, and the handler's
    // remaining steps do not run.
    void dispatch_shows_box_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("our error") << 0 << "Unknown picture file extension (.txt).";
        QTest::newRow("standard error") << 1 << "bad thing.";
        QTest::newRow("anything thrown") << 2 << "Unknown error.";
    }
    void dispatch_shows_box() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        ErrorBoxes boxes;
        bool after = false;
        const bool ran = Application->Dispatch([&] {
            if (kind == 0)
                throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.txt)"));
            if (kind == 1)
                throw std::runtime_error("bad thing");
            throw 42;
            after = true;
        });
        QVERIFY(!ran);
        QVERIFY(!after);
        QCOMPARE(boxes.texts, QStringList{text});
        QCOMPARE(boxes.captions, QStringList{Application->Title()});
        QVERIFY(Application->Dispatch([] {}));
        QCOMPARE(boxes.texts.size(), 1);
    }

    // A button's handler fails; the next click still runs it: the loop went on.
    void loop_goes_on_after_handler_error() {
        ErrorBoxes boxes;
        TButton button;
        button.resize(60, 25);
        int clicks = 0;
        button.OnClick = [&](TObject*) {
            ++clicks;
            throw zoetrel::Exception(QStringLiteral("Failed"));
        };
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        QCOMPARE(boxes.texts, (QStringList{"Failed.", "Failed."}));
    }

    // Whatever escapes a plain Qt callback is caught at the loop and shown; the loop goes on.
    void exception_never_crosses_the_loop() {
        ErrorBoxes boxes;
        bool later = false;
        QTimer::singleShot(0, [] { throw zoetrel::Exception(QStringLiteral("From a timer")); });
        QTimer::singleShot(5, [&] { later = true; });
        QTRY_VERIFY_WITH_TIMEOUT(later, 5000);
        QCOMPARE(boxes.texts, QStringList{"From a timer."});
    }

    // The control that had the keyboard has it again once the error box is dismissed, both
    // for an error in its own key handler and for the question box.
    void focus_returns_after_box() {
        QWidget window;
        window.resize(200, 80);
        auto* first = new QLineEdit(&window);
        first->setGeometry(10, 10, 80, 21);
        auto* second = new QLineEdit(&window);
        second->setGeometry(100, 10, 80, 21);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        second->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(second->hasFocus(), 5000);
        int boxesSeen = 0;
        bool focusLeft = true; // the box had the keyboard while it was up
        // Dismisses the modal box as a user would, once it is up.
        std::function<void()> dismiss = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && QApplication::activeWindow() == box) {
                ++boxesSeen;
                focusLeft = focusLeft && !second->hasFocus();
                box->done(QMessageBox::No);
                return;
            }
            QTimer::singleShot(10, dismiss);
        };
        QTimer::singleShot(0, dismiss);
        Application->Dispatch([] { throw zoetrel::Exception(QStringLiteral("Bad text")); });
        QCOMPARE(boxesSeen, 1);
        QTRY_VERIFY_WITH_TIMEOUT(second->hasFocus(), 5000);
        QCOMPARE(QApplication::focusWidget(), second);

        QTimer::singleShot(0, dismiss);
        QVERIFY(!Application->AskYesNo(QStringLiteral("Open 20 more windows?")));
        QCOMPARE(boxesSeen, 2);
        QVERIFY(focusLeft);
        QTRY_VERIFY_WITH_TIMEOUT(second->hasFocus(), 5000);
    }

    void question_hook() {
        QStringList asked;
        Application->SetQuestionHookForTesting([&](const QString& caption, const QString& text) {
            asked.append(caption + QStringLiteral(": ") + text);
            return true;
        });
        QVERIFY(Application->AskYesNo(QStringLiteral("Open 20 more windows?")));
        Application->SetQuestionHookForTesting({});
        QCOMPARE(asked,
                 QStringList{Application->Title() + QStringLiteral(": Open 20 more windows?")});
    }

    void params() {
        Application->SetParamsForTesting({QStringLiteral("a.gif"), QStringLiteral("b c.gif")});
        QCOMPARE(Application->ParamCount(), 2);
        QCOMPARE(Application->ParamStr(1), QStringLiteral("a.gif"));
        QCOMPARE(Application->ParamStr(2), QStringLiteral("b c.gif"));
        QCOMPARE(Application->ParamStr(3), QString());
        QCOMPARE(Application->ParamStr(0), Application->ExeName());
        QVERIFY(QFileInfo(Application->ExeName()).isAbsolute());
    }

    // Qt is given the program's own file name and nothing else: no argument can be read as a
    // toolkit option, and no name is built into the library (the viewer passes its own).
    void toolkit_sees_only_the_program_name() {
        QCOMPARE(QCoreApplication::arguments(),
                 QStringList{QFileInfo(Application->ExeName()).fileName()});
        QVERIFY(QApplication::windowIcon().isNull()); // no icon unless the program gives one
    }
};

ZOETREL_PLATFORM_TEST_MAIN(TestApplication)
#include "test_application.moc"
