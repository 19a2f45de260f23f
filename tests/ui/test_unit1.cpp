// The main window: every component's class, parent, place, tab order and settings, and which
// handler each event runs.
#include "form_test_access.h"
#include "platform/graphics/picture.h"
#include "platform/vcl/application.h"
#include "platform/vcl/button.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/image.h"
#include "platform/vcl/label.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/scrollbox.h"
#include "platform/vcl/style.h"
#include "platform/vcl/trackbar.h"
#include "ui/Unit1.h"

#include <QAccessible>
#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Builds the main window afresh for each test row and checks it as built, then drives it with
// synthetic mouse, key, focus, drop and context menu events. Qt Test calls the private slots in
// declaration order; a slot ending in _data fills the table whose rows feed the slot of the same
// name, with init before and cleanup after each row. The event tests swap the form's handlers for
// a recorder that fills ran, so when RecordHandlers is called decides what gets recorded. The
// selected style is shared by the whole process, so tests that need another one select it, rebuild
// the form and then select "Windows" again.
class TestUnit1 : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> form;
    // Handler names in the order they ran. Repeats are kept, so comparing the list also checks how
    // often a handler ran.
    QStringList ran;

    // Maps a name from a data table to a widget. "window" and "ScrollBox1 client" stand for the
    // inner client areas; other names are looked up by object name among the form's descendants.
    // An unknown name gives null, and so does the form's own name, because findChild does not
    // consider the object it is called on.
    QWidget* Widget(const QString& name) const {
        if (name == "window")
            return form->ClientArea();
        if (name == "ScrollBox1 client")
            return form->ScrollBox1->ClientArea();
        auto* widget = form->findChild<QWidget*>(name);
        return widget;
    }

    /// Every handler the wiring runs is recorded and skipped.
    void RecordHandlers() {
        ran.clear();
        // The recorder is handed the present form and captures this test object, so a test that
        // replaces the form calls RecordHandlers after the replacement.
        TForm1TestAccess::Probe(*form, [this](const char* handler) {
            ran.append(QString::fromLatin1(handler));
            return false;
        });
    }

private slots:
    void init() {
        // The parameters are emptied before the form is built. Otherwise arguments meant for the
        // test run, which main also hands to the application, could still be there when the form
        // starts.
        Application->SetParamsForTesting({});
        form = std::make_unique<TForm1>();
    }
    // Qt Test runs this after a failed row as well, so a form left half-way through a check does
    // not reach the next row.
    void cleanup() { form.reset(); }

    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry"); // labels: only the corner is laid out
        QTest::addColumn<QString>("caption");
        QTest::newRow("Image1") << "Image1"
                                << "TImage"
                                << "ScrollBox1 client" << QRect(82, 1, 423, 326) << "";
        // The two panels stack to fill the client area: 392 pixels here plus 68 for Panel3 make
        // the 460 that window() expects.
        QTest::newRow("Panel2") << "Panel2"
                                << "TPanel"
                                << "window" << QRect(0, 0, 572, 392) << "";
        QTest::newRow("Panel3") << "Panel3"
                                << "TPanel"
                                << "window" << QRect(0, 392, 572, 68) << "";
        QTest::newRow("Button1") << "Button1"
                                 << "TButton"
                                 << "Panel3" << QRect(18, 36, 61, 25) << "Close";
        QTest::newRow("Button2") << "Button2"
                                 << "TButton"
                                 << "Panel3" << QRect(18, 5, 61, 25) << "Open";
        // The parts of this line sit side by side: the slider ends at 119 + 377 = 496, Edit1 runs
        // from 500 to 537, and the percent label starts at 543. A change to one x or width has to
        // leave the next part its room.
        QTest::newRow("TrackBar1") << "TrackBar1"
                                   << "TTrackBar"
                                   << "Panel3" << QRect(119, 6, 377, 25) << "";
        QTest::newRow("Label1") << "Label1"
                                << "TLabel"
                                << "Panel3" << QRect(85, 10, 0, 0) << "Scale:";
        QTest::newRow("Label2") << "Label2"
                                << "TLabel"
                                << "Panel3" << QRect(83, 38, 0, 0) << "Speed:";
        QTest::newRow("Label3") << "Label3"
                                << "TLabel"
                                << "Panel3" << QRect(543, 12, 0, 0) << "%";
        QTest::newRow("Edit1") << "Edit1"
                               << "TEdit"
                               << "Panel3" << QRect(500, 8, 37, 21) << "100";
        QTest::newRow("Edit2") << "Edit2"
                               << "TEdit"
                               << "Panel3" << QRect(500, 38, 37, 21) << "100";
        QTest::newRow("Label4") << "Label4"
                                << "TLabel"
                                << "Panel3" << QRect(543, 41, 0, 0) << "%";
        // One pixel stays free on each side: 570 x 390 at (1, 1) inside the 572 x 392 of Panel2.
        QTest::newRow("ScrollBox1") << "ScrollBox1"
                                    << "TScrollBox"
                                    << "Panel2" << QRect(1, 1, 570, 390) << "";
        QTest::newRow("TrackBar2") << "TrackBar2"
                                   << "TTrackBar"
                                   << "Panel3" << QRect(117, 35, 377, 25) << "";
    }
    void layout() {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QWidget* widget = form->findChild<QWidget*>(name);
        QVERIFY(widget != nullptr);
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
        QCOMPARE(widget->parentWidget(), Widget(parent));
        // The class name was compared just above, so the cast is sound here. Labels leave early
        // because their rows carry a zero size, which the full geometry comparison below would
        // reject.
        if (className == "TLabel") {
            auto* label = static_cast<TLabel*>(widget);
            QCOMPARE(label->pos(), geometry.topLeft());
            QCOMPARE(label->Caption(), caption);
            // Sized to its caption in the window's font: nothing of it is cut off.
            QCOMPARE(label->size(), label->sizeHint());
            return;
        }
        QCOMPARE(widget->geometry(), geometry);
        // The casts give null for other classes, so the caption column is compared just for
        // buttons and edit boxes. Panels are held to an empty caption, and the empty captions in
        // the image, slider and scroll box rows are not looked at.
        if (auto* button = qobject_cast<TButton*>(widget))
            QCOMPARE(button->Caption(), caption);
        if (auto* edit = qobject_cast<TEdit*>(widget))
            QCOMPARE(edit->Text(), caption);
        if (auto* panel = qobject_cast<TPanel*>(widget))
            QCOMPARE(panel->Caption(), QString());
    }

    void members_in_declaration_order() {
        // Components that are widgets come in the window's creation order among their siblings.
        const QObjectList panel3 = form->Panel3->children();
        QStringList order;
        // Qt keeps children in creation order until one is raised or lowered, so the list shows
        // the order of construction. Children that are not widgets are passed over. This order
        // differs from the tab order: Button1 comes first here, while Tab starts at Button2.
        for (QObject* child : panel3) {
            if (child->isWidgetType())
                order.append(child->objectName());
        }
        QCOMPARE(order, (QStringList{"Button1", "Button2", "TrackBar1", "Label1", "Label2",
                                     "Label3", "Edit1", "Edit2", "Label4", "TrackBar2"}));
    }

    void window() {
        QCOMPARE(form->Caption(), QStringLiteral("Zoetrel"));
        QCOMPARE(form->ClientWidth(), 572);
        QCOMPARE(form->ClientHeight(), 460);
        QCOMPARE(form->font().pointSize(), 8);
        QCOMPARE(form->Menu(), form->MainMenu1);
        QVERIFY(form->acceptDrops());
        // The base size equals the width and height that the layout table gives Image1, so the two
        // have to change together.
        QCOMPARE(BaseWidth, 423);
        QCOMPARE(BaseHeight, 326);
    }

    void settings() {
        for (TTrackBar* bar : {form->TrackBar1, form->TrackBar2}) {
            QCOMPARE(bar->Min(), 1);
            // Both sliders start at 100, which is the top of TrackBar1's range but a tenth of the
            // way up TrackBar2's 1000. Code that moves a slider up from its start value therefore
            // has no effect on TrackBar1.
            QCOMPARE(bar->Position(), 100);
            QCOMPARE(bar->orientation(), Qt::Horizontal);
            QCOMPARE(bar->singleStep(), 1);
            QCOMPARE(bar->pageStep(), 2);
            QCOMPARE(bar->Frequency(), 1);
            QCOMPARE(bar->ThumbLength(), 20);
            QVERIFY(bar->PositionToolTipRight());
        }
        QCOMPARE(form->TrackBar1->Max(), 100);
        QCOMPARE(form->TrackBar2->Max(), 1000);
        // Four characters are enough for 1000, the largest value of TrackBar2.
        QCOMPARE(form->Edit1->MaxLength(), 4);
        QCOMPARE(form->Edit2->MaxLength(), 4);
        QCOMPARE(form->Image1->Align(), TAlign::alCustom);
        QVERIFY(form->Image1->AutoSize());
        QVERIFY(form->Image1->Center());
        QVERIFY(form->Image1->Proportional());
        QVERIFY(form->Image1->IncrementalDisplay());
        QVERIFY(form->Image1->Picture()->Graphic() == nullptr);
        QCOMPARE(form->Image1->PopupMenu(), form->PopupMenu1);
        QCOMPARE(form->ScrollBox1->PopupMenu(), form->PopupMenu1);
        QCOMPARE(form->ScrollBox1->frameShadow(), QFrame::Sunken);
        // The filter is compared after being split into single name filters, and the order counts:
        // the GIF entry comes first.
        QCOMPARE(
            zoetrel::NameFiltersOf(form->OpenPictureDialog1->Filter()),
            QStringList({"GIF Image (*.gif)",
                         "All pictures (*.avif *.bmp *.gif *.ico *.png *.tif *.tiff *.webp)"}));
    }

    // Tab visits the controls by their tab order, panel by panel.
    void tab_order() {
        const QList<QWidget*> expected = {form->Button2, form->TrackBar1, form->Edit1,
                                          form->Edit2,   form->Button1,   form->TrackBar2};
        QList<QWidget*> chain;
        QWidget* widget = form->Button2;
        // The focus chain is a ring that also holds containers and other widgets, so the walk
        // starts at Button2 and picks out the six expected controls as it meets them. The ring has
        // no end; the limit of 200 steps stops the loop when a control is missing from it, and the
        // shorter list then fails the comparison.
        for (int guard = 0; guard < 200 && chain.size() < expected.size(); ++guard) {
            if (expected.contains(widget) && !chain.contains(widget))
                chain.append(widget);
            widget = widget->nextInFocusChain();
        }
        QCOMPARE(chain, expected);
        // Tab order counts within one parent, which is why Panel2 and the ScrollBox1 inside it can
        // both be 0.
        QCOMPARE(form->Panel2->TabOrder(), 0);
        QCOMPARE(form->Panel3->TabOrder(), 1);
        QCOMPARE(form->ScrollBox1->TabOrder(), 0);
    }

    void menus() {
        QCOMPARE(form->MainMenu1->Count(), 2);
        QCOMPARE(form->MainMenu1->Items(0), form->File1);
        QCOMPARE(form->MainMenu1->Items(1), form->Setting1);
        QStringList shown;
        // The main menu holds two items, but Setting1 is hidden, so the bar has to show "File"
        // alone. Collecting just the visible actions checks what the user sees and not merely the
        // item's flag.
        for (QAction* action : form->MenuBar()->actions()) {
            if (action->isVisible())
                shown.append(action->text());
        }
        QCOMPARE(shown, QStringList{"File"});
        QVERIFY(!form->Setting1->Visible());
        QCOMPARE(form->Setting1->Caption(), QStringLiteral("Setting"));
        QCOMPARE(form->File1->Count(), 2);
        QCOMPARE(form->File1->Items(0)->Caption(), QStringLiteral("Open"));
        QCOMPARE(form->File1->Items(1)->Caption(), QStringLiteral("Close"));
        QCOMPARE(form->File1->Items(1), form->Exit1);
        QCOMPARE(form->Setting1->Items(0), form->Setasgifdefaultviewer1);
        QCOMPARE(form->Setasgifdefaultviewer1->Caption(),
                 QStringLiteral("Set as gif default viewer"));
        QCOMPARE(form->PopupMenu1->Count(), 2);
        QCOMPARE(form->PopupMenu1->Items(0), form->Open11);
        QCOMPARE(form->PopupMenu1->Items(1), form->Close1);
        QCOMPARE(form->Open11->Caption(), QStringLiteral("Open"));
        QCOMPARE(form->Close1->Caption(), QStringLiteral("Close"));
    }

    // A right click on the picture area opens the context menu.
    void context_menu_on_picture_area() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        for (QWidget* target :
             {static_cast<QWidget*>(form->Image1), static_cast<QWidget*>(form->ScrollBox1)}) {
            // The event goes straight to the widget, with the same point given in local and in
            // screen coordinates, so the check does not depend on how the platform turns a right
            // click into a context menu request.
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    target->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(target, &event);
            QTRY_VERIFY_WITH_TIMEOUT(form->PopupMenu1->Menu()->isVisible(), 5000);
            // Both targets share one popup menu. Left open, it would let the second round pass
            // without having opened anything.
            form->PopupMenu1->Menu()->hide();
        }
    }

    // Each event source runs the handler of the wiring table, and that one only.
    void wiring_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QStringList>("handlers");
        QTest::newRow("Button2 click") << "Button2"
                                       << "click" << QStringList{"Button2Click"};
        QTest::newRow("Open1 click") << "Open1"
                                     << "menu" << QStringList{"Button2Click"};
        QTest::newRow("Open11 click") << "Open11"
                                      << "menu" << QStringList{"Button2Click"};
        QTest::newRow("Button1 click") << "Button1"
                                       << "click" << QStringList{"Button1Click"};
        QTest::newRow("Exit1 click") << "Exit1"
                                     << "menu" << QStringList{"Button1Click"};
        QTest::newRow("Close1 click") << "Close1"
                                      << "menu" << QStringList{"Button1Click"};
        // One key press has to run the change handler twice, while the "set" rows, which assign
        // the position from code, expect a single run.
        QTest::newRow("TrackBar1 key")
            << "TrackBar1"
            << "key" << QStringList{"TrackBar1Change", "TrackBar1Change"};
        QTest::newRow("TrackBar2 key")
            << "TrackBar2"
            << "key" << QStringList{"TrackBar2Change", "TrackBar2Change"};
        QTest::newRow("TrackBar1 set") << "TrackBar1"
                                       << "set" << QStringList{"TrackBar1Change"};
        QTest::newRow("TrackBar2 set") << "TrackBar2"
                                       << "set" << QStringList{"TrackBar2Change"};
        QTest::newRow("Edit1 key") << "Edit1"
                                   << "key" << QStringList{"Edit1KeyPress"};
        QTest::newRow("Edit2 key") << "Edit2"
                                   << "key" << QStringList{"Edit2KeyPress"};
        QTest::newRow("Edit1 exit") << "Edit1"
                                    << "exit" << QStringList{"Edit1Exit"};
        QTest::newRow("Edit2 exit") << "Edit2"
                                    << "exit" << QStringList{"Edit2Exit"};
        QTest::newRow("Setasgifdefaultviewer1 click")
            << "Setasgifdefaultviewer1"
            << "menu" << QStringList{"Setasgifdefaultviewer1Click"};
        QTest::newRow("window resize") << "window"
                                       << "resize" << QStringList{"FormResize"};
        // "Form1" is the form itself and "window" its client area; the drop branch in wiring
        // handles the first one specially. The drop rows after this one require a file dropped on
        // a child, even on an edit box, to end in the form's handler.
        QTest::newRow("drop on window") << "Form1"
                                        << "drop" << QStringList{"WMDropFiles"};
        QTest::newRow("drop on picture") << "Image1"
                                         << "drop" << QStringList{"WMDropFiles"};
        QTest::newRow("drop on scroll box") << "ScrollBox1 client"
                                            << "drop" << QStringList{"WMDropFiles"};
        QTest::newRow("drop on bottom panel") << "Panel3"
                                              << "drop" << QStringList{"WMDropFiles"};
        QTest::newRow("drop on a box") << "Edit2"
                                       << "drop" << QStringList{"WMDropFiles"};
    }
    void wiring() {
        QFETCH(QString, source);
        QFETCH(QString, event);
        QFETCH(QStringList, handlers);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Recording starts once the window is on screen, so FormShow and whatever else showing it
        // runs stay out of the list. From here on the handlers are skipped, so a click or a drop
        // does none of its real work.
        RecordHandlers();
        if (event == "click") {
            QTest::mouseClick(form->findChild<TButton*>(source), Qt::LeftButton);
        } else if (event == "menu") {
            // Triggering the action needs no open menu, so the item below the hidden Setting1 can
            // be tested in the same way as the rest.
            form->findChild<TMenuItem*>(source)->Action()->trigger();
        } else if (event == "key") {
            QWidget* widget = form->findChild<QWidget*>(source);
            widget->setFocus();
            // Left is used because both sliders start at 100 and TrackBar1 has its maximum there:
            // Right could not move it, while Left takes it to a lower position.
            QTest::keyClick(widget, source.startsWith("Edit") ? Qt::Key_5 : Qt::Key_Left);
        } else if (event == "set") {
            // The new position has to differ from the starting 100 to count as a change, and 7
            // lies inside the range of both sliders.
            form->findChild<TTrackBar*>(source)->SetPosition(7);
        } else if (event == "exit") {
            // The focus-out event is sent directly and the real focus stays where it is, so no
            // other control gains or loses focus and adds to the list.
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(form->findChild<QWidget*>(source), &out);
        } else if (event == "resize") {
            form->Resize();
        } else if (event == "drop") {
            QWidget* target = source == "Form1" ? form.get() : Widget(source);
            QMimeData data;
            // The file need not exist, because the recorder skips WMDropFiles and nothing tries to
            // open it. The events keep a pointer to the data, so it has to live until both have
            // been delivered.
            data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/zoetrel-none.gif"))});
            QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            // Qt delivers a drop only where the drag was accepted on entering, so a refusal here
            // would mean that a real drop never arrives.
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            // The drag ends first; the handler runs from the event loop right after.
            QTRY_COMPARE_WITH_TIMEOUT(ran, handlers, 5000);
        }
        // The comparison covers the whole list, so an additional handler fails the row just as a
        // missing one does.
        QCOMPARE(ran, handlers);
    }

    // Showing runs FormShow before the window is visible, then centres it on the desktop.
    void show_runs_form_show() {
        // Unlike in wiring, recording starts before the window is shown, since FormShow is the
        // handler looked for. Only the first entry is compared; other handlers may follow it
        // during showing.
        RecordHandlers();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(!ran.isEmpty());
        QCOMPARE(ran.first(), QStringLiteral("FormShow"));
        // The virtual geometry spans all screens of the desktop, so its left and top need not be
        // 0. With a desktop 1920 wide starting at 0 and a window 572 wide, x has to be (1920 -
        // 572) / 2 = 674.
        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        QCOMPARE(form->x(), desktop.left() + (desktop.width() - form->width()) / 2);
        QCOMPARE(form->y(), desktop.top() + (desktop.height() - form->height()) / 2);
    }

    // Under the program's style the shown window keeps its client area and layout.
    void styled_window_keeps_layout() {
        QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Amakrits")));
        // The form made by init was built under the earlier style, so a new one is built now that
        // the style is selected.
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->ClientWidth(), 572);
        QCOMPARE(form->ClientHeight(), 460);
        QCOMPARE(form->Panel3->geometry(), QRect(0, 392, 572, 68));
        QCOMPARE(form->ScrollBox1->geometry(), QRect(1, 1, 570, 390));
        // The style outlives the form and init does not select one, so the tests that follow
        // depend on this step.
        QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Windows")));
    }

    // Under the program's style every focusable control shows where the keyboard is.
    void focus_marks_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"Button2", "TrackBar1", "Edit1", "Edit2", "Button1", "TrackBar2"})
            QTest::newRow(name) << name;
    }
    void focus_marks() {
        QFETCH(QString, name);
        QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Amakrits")));
        form = std::make_unique<TForm1>();
        RecordHandlers(); // leaving a box runs no check here
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // A widget reports focus only while its window is active, so the focus waits below would
        // time out without this. It also means both pictures are taken in an active window and
        // differ by the focus alone.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QWidget* control = Widget(name);
        // Focus on another control, then on this one.
        QWidget* elsewhere = control == form->Button2 ? static_cast<QWidget*>(form->Button1)
                                                      : static_cast<QWidget*>(form->Button2);
        elsewhere->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(elsewhere->hasFocus(), 5000);
        const QImage without = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(control->hasFocus(), 5000);
        const QImage with = control->grab().toImage();
        // The style is switched back before the pictures are compared, because a failing check
        // leaves the function at once.
        QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Windows")));
        QVERIFY(with != without);
    }

    // Four digits show whole in each box, unfocused, in the font and look in use: the text
    // fits the box's content rectangle, and the box does not scroll it.
    void four_digits_fit_the_boxes() {
        // The old form is released first, so no window exists while the style changes.
        form.reset();
        QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Amakrits")));
        form = std::make_unique<TForm1>();
        RecordHandlers();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        for (TEdit* box : {form->Edit1, form->Edit2}) {
            QCOMPARE(box->size(), QSize(37, 21));
            QStyleOptionFrame option;
            option.initFrom(box);
            option.rect = box->rect();
            // The option is filled in the way a line edit describes itself to its style, with a
            // line width of 0 when it has no frame. A wrong width here would give a content
            // rectangle other than the one the box draws in.
            option.lineWidth =
                box->hasFrame()
                    ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box)
                    : 0;
            QRect content = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
            content = content.marginsRemoved(box->textMargins());
            content.adjust(2, 0, -2, 0); // the box's own margin each side
            box->setText(QStringLiteral("1000"));
            // With the caret at the end, a box too narrow for the text would scroll to show the
            // caret and push the first digit out, which the drawing check below would notice.
            box->setCursorPosition(4);
            const int text = QFontMetrics(box->font()).horizontalAdvance(QStringLiteral("1000"));
            // The caret stands after the text.
            QVERIFY2(text + 2 <= content.width(),
                     qPrintable(QStringLiteral("%1 > %2").arg(text + 2).arg(content.width())));
            // Drawn, the first digit starts where a lone "1" starts: nothing was scrolled away.
            const auto firstInk = [box] {
                const QImage image = box->grab().toImage();
                const QColor ink = box->palette().color(QPalette::Text);
                // Scans column by column from the left and returns the x of the first pixel close
                // to the text colour, or -1 if there is none. With a channel value of 255 in the
                // text colour, 196 still counts and 195 does not. The lightness limit means the
                // text must be light: dark text would give -1.
                for (int x = 0; x < image.width(); ++x)
                    for (int y = 0; y < image.height(); ++y) {
                        const QColor c = image.pixelColor(x, y);
                        if (qAbs(c.red() - ink.red()) < 60 && qAbs(c.green() - ink.green()) < 60 &&
                            qAbs(c.blue() - ink.blue()) < 60 && c.lightness() > 128)
                            return x;
                    }
                return -1;
            };
            // Without focus no caret is drawn that could be taken for the first digit. The
            // recorder is in place, so leaving the box runs no handler that might change its text.
            box->clearFocus();
            const int full = firstInk();
            box->setText(QStringLiteral("1"));
            const int single = firstInk();
            // Without this check, two scans that found nothing would both give -1 and count as
            // equal.
            QVERIFY(single >= 0);
            QCOMPARE(full, single);
        }
        QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Windows")));
    }

    // "Scale:" and "Speed:" keep their places and end clear of their sliders in the font used.
    void labels_clear_of_sliders() {
        const struct {
            TLabel* label;
            TTrackBar* bar;
            QPoint at;
        } pairs[] = {{form->Label1, form->TrackBar1, QPoint(85, 10)},
                     {form->Label2, form->TrackBar2, QPoint(83, 38)}};
        for (const auto& pair : pairs) {
            QCOMPARE(pair.label->pos(), pair.at);
            const QFontMetrics metrics(pair.label->font());
            const int right = pair.label->x() + metrics.horizontalAdvance(pair.label->Caption());
            // The text is measured, not the label's own width, and must end at least two pixels
            // before the slider. Both rows leave 32 pixels: 119 - 2 - 85 for "Scale:" and 117 - 2
            // - 83 for "Speed:". A longer caption or a wider font uses up that room.
            QVERIFY2(right <= pair.bar->x() - 2,
                     qPrintable(QStringLiteral("%1 ends at %2, its slider starts at %3")
                                    .arg(pair.label->Caption())
                                    .arg(right)
                                    .arg(pair.bar->x())));
            QCOMPARE(pair.label->font().family(), form->font().family());
            QCOMPARE(pair.label->font().pointSize(), form->font().pointSize());
        }
    }

    // What a screen reader announces: every control's name and role; the picture's
    // description names the file and its size.
    void accessibility_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<int>("role");
        QTest::newRow("Button2") << "Button2"
                                 << "Open" << int(QAccessible::Button);
        QTest::newRow("Button1") << "Button1"
                                 << "Close" << int(QAccessible::Button);
        QTest::newRow("TrackBar1") << "TrackBar1"
                                   << "Scale" << int(QAccessible::Slider);
        QTest::newRow("TrackBar2") << "TrackBar2"
                                   << "Speed" << int(QAccessible::Slider);
        QTest::newRow("Edit1") << "Edit1"
                               << "Scale percent" << int(QAccessible::EditableText);
        QTest::newRow("Edit2") << "Edit2"
                               << "Speed percent" << int(QAccessible::EditableText);
        QTest::newRow("Label1") << "Label1"
                                << "Scale:" << int(QAccessible::StaticText);
        QTest::newRow("Label2") << "Label2"
                                << "Speed:" << int(QAccessible::StaticText);
        QTest::newRow("ScrollBox1") << "ScrollBox1"
                                    << "Picture area" << int(QAccessible::Pane);
        QTest::newRow("Image1") << "Image1"
                                << "Picture" << int(QAccessible::Graphic);
    }
    void accessibility() {
        QFETCH(QString, name);
        QFETCH(QString, spoken);
        QFETCH(int, role);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Qt owns the returned interface and keeps it in a cache, so the test must not delete it.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(Widget(name));
        QVERIFY(face != nullptr);
        QCOMPARE(face->text(QAccessible::Name), spoken);
        QCOMPARE(int(face->role()), role);
        if (name.startsWith("TrackBar")) {
            // The label beside it names it too.
            const auto labels = face->relations(QAccessible::Label);
            // The count is checked first because first() on an empty list is not allowed.
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.first().first->text(QAccessible::Name),
                     name == "TrackBar1" ? QStringLiteral("Scale:") : QStringLiteral("Speed:"));
        }
    }
    void picture_description() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QImage still(30, 20, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it is filled before being saved.
        still.fill(Qt::blue);
        const QString path = dir.filePath(QStringLiteral("blue sky.bmp"));
        QVERIFY(still.save(path, "BMP"));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(form->Image1);
        QVERIFY(face != nullptr);
        QCOMPARE(face->text(QAccessible::Description), QStringLiteral("No picture"));
        form->Image1->Picture()->LoadFromFile(path);
        // The same interface object is asked again after each change, so the description has to
        // follow the current picture. It uses the bare file name, without the folder, and keeps
        // the space in it.
        QCOMPARE(face->text(QAccessible::Description),
                 QStringLiteral("blue sky.bmp, 30 x 20 pixels"));
        // Clearing the graphic has to drop the file name too, so that the description does not go
        // on naming a picture that is gone.
        form->Image1->Picture()->SetGraphic(nullptr);
        QCOMPARE(face->text(QAccessible::Description), QStringLiteral("No picture"));
    }

    // The keyboard reaches the picture's context menu: Menu key or Shift+F10 from a slider or
    // a button opens it over the picture area.
    void keyboard_opens_picture_menu_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shiftF10");
        QTest::newRow("TrackBar1, Menu key") << "TrackBar1" << false;
        QTest::newRow("Button2, Shift+F10") << "Button2" << true;
    }
    void keyboard_opens_picture_menu() {
        QFETCH(QString, name);
        QFETCH(bool, shiftF10);
        RecordHandlers();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QWidget* control = Widget(name);
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(control->hasFocus(), 5000);
        // Recording has been on since before the window was shown, so the names gathered while
        // showing and focusing are dropped and the list covers the key press alone.
        ran.clear();
        if (shiftF10)
            QTest::keyClick(control, Qt::Key_F10, Qt::ShiftModifier);
        else
            QTest::keyClick(control, Qt::Key_Menu);
        QTRY_VERIFY_WITH_TIMEOUT(form->PopupMenu1->Menu()->isVisible(), 5000);
        const QRect area(form->ScrollBox1->mapToGlobal(QPoint(0, 0)), form->ScrollBox1->size());
        // Both rectangles are in screen coordinates. Just the menu's top left corner has to lie
        // over the picture area; the rest may reach beyond it.
        QVERIFY(area.contains(form->PopupMenu1->Menu()->geometry().topLeft()));
        form->PopupMenu1->Menu()->hide();
        QCOMPARE(ran, QStringList()); // opening the menu runs no handler
    }

    // Started without arguments: an empty picture area, both pairs at 100; the Close commands
    // leave the window open.
    void start_empty_and_close_keeps_window() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(form->Image1->Picture()->Graphic() == nullptr);
        QCOMPARE(form->TrackBar1->Position(), 100);
        QCOMPARE(form->TrackBar2->Position(), 100);
        QCOMPARE(form->Edit1->Text(), QStringLiteral("100"));
        QCOMPARE(form->Edit2->Text(), QStringLiteral("100"));
        // No recorder is set in this test, so the real handler runs. By the wiring table Exit1,
        // Close1 and Button1 all lead to Button1Click, and the window has to remain visible after
        // all three.
        form->Exit1->Action()->trigger();
        form->Close1->Action()->trigger();
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(form->isVisible());
    }
};

int main(int argc, char** argv) {
    // Widgets need an application object, so it is created before the test runs and, being
    // declared first, is destroyed after the test object.
    TApplication application(argc, argv);
    TestUnit1 test;
    // The result is the number of failed checks, so the process exits with 0 only when none
    // failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_unit1.moc"
