// The form: show, resize and files-dropped events, its client area, and alignment inside it.
#include "platform_test.h"

#include "platform/edit.h"
#include "platform/form.h"
#include "platform/menus.h"
#include "platform/panel.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>

class TestForm : public QObject {
    Q_OBJECT

private:
    /// Drags `data` over `target` and drops it there, as the desktop does: Qt hands the drag
    /// to the nearest widget that takes it, and the drop to that widget.
    static void DropOn(QWidget* target, QMimeData* data) {
        const QPoint at(3, 3);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }

private slots:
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
        form.hide();
        form.show();
        QCOMPARE(shows, 1);
        QVERIFY(!visibleAtShow);
        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        QCOMPARE(form.x(), desktop.left() + (desktop.width() - form.width()) / 2);
        QCOMPARE(form.y(), desktop.top() + (desktop.height() - form.height()) / 2);
    }

    void resize_runs_on_resize() {
        TForm form;
        int resizes = 0;
        form.OnResize = [&](TObject*) { ++resizes; };
        form.Resize();
        QCOMPARE(resizes, 1);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        resizes = 0;
        form.resize(form.width() + 20, form.height());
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
        form.SetMenu(menu);
        QCOMPARE(form.ClientWidth(), 572);
        QCOMPARE(form.ClientHeight(), 460);
        QVERIFY(form.MenuBar() != nullptr);
        QCOMPARE(form.ClientArea()->y(), form.MenuBar()->height());
        QVERIFY(form.MenuBar()->height() > 0);
        auto* bottom = new TPanel(form.ClientArea());
        bottom->SetBounds(0, 0, 10, 68);
        bottom->SetAlign(TAlign::alBottom);
        auto* rest = new TPanel(form.ClientArea());
        rest->SetAlign(TAlign::alClient);
        QCOMPARE(bottom->geometry(), QRect(0, 392, 572, 68));
        QCOMPARE(rest->geometry(), QRect(0, 0, 572, 392));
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
        QTemporaryDir dir;
        TForm form;
        form.SetClientSize(200, 200);
        auto* panel = new TPanel(form.ClientArea());
        panel->SetBounds(0, 0, 200, 200);
        auto* edit = new TEdit(panel);
        edit->SetBounds(10, 10, 50, 21);
        QList<QStringList> drops;
        form.OnDropFiles = [&](TDropHandle& drop) {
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
        data.setUrls({QUrl::fromLocalFile(b), QUrl(QStringLiteral("https://example.org/x.gif")),
                      QUrl::fromLocalFile(a)});
        QWidget* widget = target == "form"    ? static_cast<QWidget*>(&form)
                          : target == "panel" ? static_cast<QWidget*>(panel)
                                              : static_cast<QWidget*>(edit);
        DropOn(widget, &data);
        QCOMPARE(drops, (QList<QStringList>{{b, a}}));
        QCOMPARE(edit->Text(), QString());
    }

    void drop_handle() {
        TDropHandle drop({QStringLiteral("/a.gif"), QString(40000, QLatin1Char('x'))});
        QCOMPARE(drop.Count(), 2);
        QCOMPARE(drop.Path(0), QStringLiteral("/a.gif"));
        QCOMPARE(drop.Path(1).size(), TDropHandle::kMaxPathLength);
        QCOMPARE(drop.Path(2), QString());
        drop.Finish();
        QVERIFY(drop.Finished());
        QCOMPARE(drop.Path(0), QString());
    }

    // A failing drop handler shows the box; the drop is released all the same.
    void failing_drop_handler() {
        platformtest::ErrorBoxes boxes;
        TForm form;
        form.OnDropFiles = [](TDropHandle&) { throw std::runtime_error("cannot"); };
        form.DeliverDrop({QStringLiteral("/a.gif")});
        QCOMPARE(boxes.texts, QStringList{"cannot."});
    }
};

ZOETREL_PLATFORM_TEST_MAIN(TestForm)
#include "test_form.moc"
