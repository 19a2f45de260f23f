// The form: show, resize and files-dropped events, its client area, and alignment inside it.
#include "platform_test.h"

#include "platform/vcl/edit.h"
#include "platform/vcl/form.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/panel.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>

// Drives TForm through Qt's event system and checks what reaches its handlers and where its
// children end up. The handlers OnShow, OnResize and OnDropFiles are lambdas that write to locals
// of the test, so each count or list must outlive the events that fill it. Tests that need a real
// window show the form and wait for exposure before they send keys, drags or size changes. Effects
// that come from the event loop are awaited with the QTRY macros, while direct calls such as
// Resize and DeliverDrop are checked as soon as they return. Drops start either as synthetic drag
// events or as a plain call to DeliverDrop.
class TestForm : public QObject {
    Q_OBJECT

private:
    /// Drags `data` over `target` and drops it there, as the desktop does: Qt hands the drag
    /// to the nearest widget that takes it, and the drop to that widget.
    static void DropOn(QWidget* target, QMimeData* data) {
        // In the target's own coordinates, and inside even the smallest target used here, the 50
        // by 21 edit box.
        const QPoint at(3, 3);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        // Must come before the drop: Qt remembers the widget that accepted the enter event and
        // sends the drop there. Delivery is synchronous, so the accepted flag can be read on the
        // next line.
        QApplication::sendEvent(target, &enter);
        // A failure here returns from this helper alone. The test is marked as failed, but its
        // caller runs on.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }

private slots:
    // Both flags come from inside the handler. visibleAtShow starts as true, so the test also
    // fails when OnShow does not run at all.
    void show_runs_first_then_centres() {
        TForm form;
        form.SetClientSize(300, 200);
        bool visibleAtShow = true;
        int shows = 0;
        form.OnShow = [&](TObject* sender) {
            QVERIFY(sender == &form);
            visibleAtShow = form.isVisible();
            ++shows;
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A second show after a hide must not run OnShow again, so the count stays at 1.
        form.hide();
        form.show();
        QCOMPARE(shows, 1);
        QVERIFY(!visibleAtShow);
        // The virtual geometry spans all screens of the desktop, so the centre is that of the
        // whole desktop. With a desktop of 1920 by 1080 at 0,0 and a window of 300 by 200, x is
        // (1920 - 300) / 2 = 810 and y is (1080 - 200) / 2 = 440.
        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        QCOMPARE(form.x(), desktop.left() + (desktop.width() - form.width()) / 2);
        QCOMPARE(form.y(), desktop.top() + (desktop.height() - form.height()) / 2);
    }

    void resize_runs_on_resize() {
        TForm form;
        int resizes = 0;
        form.OnResize = [&](TObject*) { ++resizes; };
        // Called on a form not yet shown: the handler runs inside the call, without any event.
        form.Resize();
        QCOMPARE(resizes, 1);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Drops whatever the first show may have counted, so that what follows belongs to the size
        // change alone.
        resizes = 0;
        form.resize(form.width() + 20, form.height());
        // At least one rather than exactly one, since a window system may deliver a single change
        // as several resize events.
        QTRY_VERIFY_WITH_TIMEOUT(resizes >= 1, 5000);
    }

    // The menu bar sits above the client area, which keeps the size asked for.
    void client_area_below_menu() {
        TForm form;
        auto* menu = new TMainMenu(&form);
        auto* file = new TMenuItem(&form);
        file->SetCaption(QStringLiteral("File"));
        menu->Add(file);
        form.SetClientSize(572, 460);
        // Set after the client size on purpose of order: the bar arrives on a form already sized,
        // and its height must not be taken out of the 460 rows.
        form.SetMenu(menu);
        QCOMPARE(form.ClientWidth(), 572);
        QCOMPARE(form.ClientHeight(), 460);
        QVERIFY(form.MenuBar() != nullptr);
        QCOMPARE(form.ClientArea()->y(), form.MenuBar()->height());
        QVERIFY(form.MenuBar()->height() > 0);
        auto* bottom = new TPanel(form.ClientArea());
        // Of these bounds only the height outlives the alignment. alBottom stretches the panel to
        // the client width and moves it to 460 - 68 = 392.
        bottom->SetBounds(0, 0, 10, 68);
        bottom->SetAlign(TAlign::alBottom);
        auto* rest = new TPanel(form.ClientArea());
        // alClient takes what the bottom panel leaves, 572 by 392. The form is never shown here,
        // so the alignment has to be done by the time these calls return.
        rest->SetAlign(TAlign::alClient);
        QCOMPARE(bottom->geometry(), QRect(0, 392, 572, 68));
        QCOMPARE(rest->geometry(), QRect(0, 0, 572, 392));
        // A new client size aligns both panels again: 500 - 68 = 432 for the split, and 600 for
        // both widths.
        form.SetClientSize(600, 500);
        QCOMPARE(bottom->geometry(), QRect(0, 432, 600, 68));
        QCOMPARE(rest->geometry(), QRect(0, 0, 600, 432));
    }

    // Local files dropped on the form or on any control in it arrive in order at OnDropFiles.
    void drops_reach_the_form_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("form") << "form";
        QTest::newRow("panel") << "panel";
        QTest::newRow("edit box") << "edit";
    }
    void drops_reach_the_form() {
        QFETCH(QString, target);
        // Supplies paths only. No file is created under them, so delivery must not depend on the
        // files being there.
        QTemporaryDir dir;
        TForm form;
        form.SetClientSize(200, 200);
        auto* panel = new TPanel(form.ClientArea());
        panel->SetBounds(0, 0, 200, 200);
        auto* edit = new TEdit(panel);
        edit->SetBounds(10, 10, 50, 21);
        QList<QStringList> drops;
        // The paths are read before Finish, because a finished handle gives back empty strings.
        form.OnDropFiles = [&](zoetrel::DropHandle& drop) {
            QStringList paths;
            for (int i = 0; i < drop.Count(); ++i)
                paths.append(drop.Path(i));
            drops.append(paths);
            drop.Finish();
        };
        form.DragAcceptFiles(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString b = dir.filePath(QStringLiteral("b.gif"));
        const QString a = dir.filePath(QStringLiteral("a b.GIF"));
        QMimeData data;
        // The web address in the middle is no local file and must fall out. b stands before a, so
        // a sorted list would fail, and the second name adds a space and an upper-case extension.
        data.setUrls({QUrl::fromLocalFile(b), QUrl(QStringLiteral("https://example.org/x.gif")),
                      QUrl::fromLocalFile(a)});
        // The casts give the branches of the conditional one common type.
        QWidget* widget = target == "form"    ? static_cast<QWidget*>(&form)
                          : target == "panel" ? static_cast<QWidget*>(panel)
                                              : static_cast<QWidget*>(edit);
        DropOn(widget, &data);
        // Handled from the event loop once the drag has ended.
        QTRY_COMPARE_WITH_TIMEOUT(drops, (QList<QStringList>{{b, a}}), 5000);
        // The edit box must pass the drop on to the form and not insert the paths as text.
        QCOMPARE(edit->Text(), QString());
    }

    void drop_handle() {
        // The second path is longer than the handle's limit; it is cut to kMaxPathLength and not
        // refused.
        zoetrel::DropHandle drop({QStringLiteral("/a.gif"), QString(40000, QLatin1Char('x'))});
        QCOMPARE(drop.Count(), 2);
        QCOMPARE(drop.Path(0), QStringLiteral("/a.gif"));
        QCOMPARE(drop.Path(1).size(), zoetrel::DropHandle::kMaxPathLength);
        // Index 2 is one past the last path and yields an empty string. After Finish even a valid
        // index does.
        QCOMPARE(drop.Path(2), QString());
        drop.Finish();
        QVERIFY(drop.Finished());
        QCOMPARE(drop.Path(0), QString());
    }

    // The drop is accepted and the drag ends before the handler runs; the handler runs once,
    // from the event loop, with the files in order.
    void drop_is_finished_before_the_files_are_handled() {
        TForm form;
        form.DragAcceptFiles(true);
        QList<QStringList> delivered;
        // Unlike the handler above, this one does not call Finish; the delivery must still happen
        // just once.
        form.OnDropFiles = [&](zoetrel::DropHandle& drop) {
            QStringList paths;
            for (int i = 0; i < drop.Count(); ++i)
                paths.append(drop.Path(i));
            delivered.append(paths);
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QStringLiteral("/x/a.gif")),
                       QUrl::fromLocalFile(QStringLiteral("/x/b.gif"))});
        const QPoint at(3, 3);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
        QVERIFY(drop.isAccepted());
        // The source offers both copy and move. The answer must be copy, since a source may delete
        // its files after a move.
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        QVERIFY(delivered.isEmpty());
        // Deleted before the event loop runs, so the form must have taken the paths out of the
        // data while it handled the drop event.
        delete data;
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, 5000);
        QCOMPARE(delivered.first(), (QStringList{"/x/a.gif", "/x/b.gif"}));
        // Gives a second, unwanted delivery the chance to show itself before the count is checked
        // again.
        QCoreApplication::processEvents();
        QCOMPARE(delivered.size(), 1);
    }

    // The resize that comes with the first show is no change of size: OnResize does not run
    // after OnShow for it; a real change later does run it.
    void first_show_is_no_resize() {
        TForm form;
        form.SetClientSize(300, 200);
        QStringList events;
        form.OnShow = [&](TObject*) { events.append("show"); };
        form.OnResize = [&](TObject*) { events.append("resize"); };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
        // Comparing the whole list catches a stray resize on either side of the show.
        QCOMPARE(events, QStringList{"show"});
        form.resize(form.width() + 20, form.height());
        QTRY_COMPARE_WITH_TIMEOUT(events, (QStringList{"show", "resize"}), 5000);
    }

    // The Menu key and Shift+F10 open the window's keyboard menu from a control that has no
    // menu of its own; a control with its own menu (an edit box) keeps the keys.
    void keyboard_opens_context_menu_data() {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("opens");
        QTest::newRow("button, Menu key") << "button" << int(Qt::Key_Menu) << 0 << true;
        QTest::newRow("button, Shift+F10")
            << "button" << int(Qt::Key_F10) << int(Qt::ShiftModifier) << true;
        // F10 without Shift is not a menu request, so this row guards against matching the key
        // alone.
        QTest::newRow("button, F10 alone") << "button" << int(Qt::Key_F10) << 0 << false;
        QTest::newRow("edit box, Menu key") << "edit" << int(Qt::Key_Menu) << 0 << false;
        QTest::newRow("edit box, Shift+F10")
            << "edit" << int(Qt::Key_F10) << int(Qt::ShiftModifier) << false;
    }
    void keyboard_opens_context_menu() {
        QFETCH(QString, focused);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, opens);
        TForm form;
        form.SetClientSize(300, 200);
        auto* anchor = new TPanel(form.ClientArea());
        // The anchor covers rows 0 to 149 and the controls start at 160, so a menu opened
        // downwards from the focused control would miss the anchor's centre at about 149,74.
        anchor->SetBounds(0, 0, 300, 150);
        auto* button = new QPushButton(QStringLiteral("B"), form.ClientArea());
        button->setGeometry(0, 160, 60, 25);
        auto* edit = new TEdit(form.ClientArea());
        edit->SetBounds(100, 160, 60, 21);
        // Menu and item are declared after the form, so they are destroyed before it.
        TPopupMenu menu(&form);
        TMenuItem item(&form);
        item.SetCaption(QStringLiteral("Open"));
        menu.Add(&item);
        form.SetKeyboardMenu(&menu, anchor);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        QWidget* target = focused == "button" ? static_cast<QWidget*>(button) : edit;
        target->setFocus();
        // Focus depends on the window becoming active, which may take some turns of the event
        // loop.
        QTRY_VERIFY_WITH_TIMEOUT(target->hasFocus(), 5000);
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (opens) {
            QTRY_VERIFY_WITH_TIMEOUT(menu.Menu()->isVisible(), 5000);
            // Over the middle of the anchor.
            QVERIFY(menu.Menu()->geometry().contains(anchor->mapToGlobal(anchor->rect().center()) +
                                                     QPoint(1, 1)));
            menu.Menu()->hide();
        } else {
            QCoreApplication::processEvents();
            QVERIFY(!menu.Menu()->isVisible());
            // The edit box may have opened its own menu. An open popup takes the input, so it is
            // closed before the next row runs.
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        }
    }

    // A failing drop handler shows the box; the drop is released all the same.
    void failing_drop_handler() {
        // Must exist before the handler throws, as it collects the texts of the error boxes.
        platformtest::ErrorBoxes boxes;
        TForm form;
        form.OnDropFiles = [](zoetrel::DropHandle&) { throw std::runtime_error("cannot"); };
        // Goes straight to the handler, with no drag and no DragAcceptFiles. The exception has to
        // be caught inside this call, and its message "cannot" is shown with a full stop added.
        form.DeliverDrop({QStringLiteral("/a.gif")});
        QCOMPARE(boxes.texts, QStringList{"cannot."});
    }
};

ZOETREL_PLATFORM_TEST_MAIN(TestForm)
#include "test_form.moc"
