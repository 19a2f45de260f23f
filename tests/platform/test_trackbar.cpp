// The slider: positions set by the program clamp and report only a change; moves by the user
// report every step and once more at the end, changed or not.
#include "platform_test.h"

#include "platform/vcl/trackbar.h"

#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

/// A shown slider 1..100 at 50 that records the position seen by each OnChange.
struct Fixture {
    TTrackBar bar;
    // One entry for each run of OnChange, in order, so its length counts the runs.
    QList<int> seen;
    Fixture() {
        bar.SetMin(1);
        bar.SetMax(100);
        // Follows the range, because a position is clamped to the range in force when it is set.
        bar.SetPosition(50);
        bar.SetLineSize(1);
        bar.SetPageSize(2);
        bar.SetPositionToolTipRight(true);
        bar.SetBounds(0, 0, 377, 25);
        // Hooked up last, so the setup above leaves no entry in seen. The lambda keeps a pointer
        // to this fixture, which must therefore stay where it was built.
        bar.OnChange = [this](TObject* sender) {
            QVERIFY(sender == &bar);
            seen.append(bar.Position());
        };
    }
    // Waits for exposure but not for focus; a test that depends on focus has to wait for it
    // itself.
    bool Show() {
        bar.show();
        bar.activateWindow();
        bar.setFocus();
        return QTest::qWaitForWindowExposed(&bar);
    }
    QPoint Thumb() { return Handle().center(); }
    // Rebuilds the style option from the slider's public state and asks the style for the thumb's
    // rectangle, in the slider's own coordinates. The answer holds for the current position and
    // size, so it must be asked for again after either changes.
    QRect Handle() {
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = bar.orientation();
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.sliderPosition = bar.sliderPosition();
        option.sliderValue = bar.value();
        option.singleStep = bar.singleStep();
        option.pageStep = bar.pageStep();
        option.subControls = QStyle::SC_All;
        return bar.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                           &bar);
    }
};

} // namespace

// Sets each kind of move against the entries it leaves in Fixture::seen. A position set by the
// program gives one entry when the clamped value differs and none otherwise. A key, drag or wheel
// turn by the user gives an entry for each step and a closing one that repeats the last position.
class TestTrackBar : public QObject {
    Q_OBJECT

private slots:
    void program_set_position_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("runs");
        // Rows start from the fixture's 50. Setting 50 again changes nothing, while -5 is clamped
        // to 1, which differs from 50 and so counts as one run.
        QTest::newRow("same") << 50 << 50 << 0;
        QTest::newRow("inside") << 33 << 33 << 1;
        QTest::newRow("below min") << -5 << 1 << 1;
        QTest::newRow("zero") << 0 << 1 << 1;
        QTest::newRow("above max") << 2000 << 100 << 1;
        QTest::newRow("max") << 100 << 100 << 1;
    }
    void program_set_position() {
        QFETCH(int, value);
        QFETCH(int, position);
        QFETCH(int, runs);
        Fixture f;
        f.bar.SetPosition(value);
        QCOMPARE(f.bar.Position(), position);
        QCOMPARE(f.seen.size(), runs);
        // first() may not be called on an empty list, which is what the "same" row leaves.
        if (runs > 0)
            QCOMPARE(f.seen.first(), position);
    }

    // Clamped to where it already stands: nothing happens.
    void clamp_to_current_is_no_change() {
        Fixture f;
        // Moves the slider from 50 to its minimum and then forgets that entry. The -7 below is
        // clamped to 1, where the slider already stands.
        f.bar.SetPosition(1);
        f.seen.clear();
        f.bar.SetPosition(-7);
        QCOMPARE(f.seen, QList<int>{});
    }

    // The handler runs nested, before the assignment returns.
    void handler_runs_before_assignment_returns() {
        Fixture f;
        bool returned = false;
        bool ranBeforeReturn = false;
        // Sees returned as false only while SetPosition is still on the stack; a handler run later
        // would find it true.
        f.bar.OnChange = [&](TObject*) { ranBeforeReturn = !returned; };
        f.bar.SetPosition(10);
        returned = true;
        QVERIFY(ranBeforeReturn);
    }

    void keys_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<QList<int>>("seen");
        // The first number is the step at the key press, the second the end at the release.
        QTest::newRow("right arrow") << 50 << int(Qt::Key_Right) << QList<int>{51, 51};
        QTest::newRow("left arrow") << 50 << int(Qt::Key_Left) << QList<int>{49, 49};
        // Up lowers the position and Down raises it, the reverse of a plain QSlider.
        QTest::newRow("up arrow") << 50 << int(Qt::Key_Up) << QList<int>{49, 49};
        QTest::newRow("down arrow") << 50 << int(Qt::Key_Down) << QList<int>{51, 51};
        // The page size is 2, so one page leads from 50 to 48.
        QTest::newRow("page up") << 50 << int(Qt::Key_PageUp) << QList<int>{48, 48};
        QTest::newRow("page down") << 50 << int(Qt::Key_PageDown) << QList<int>{52, 52};
        QTest::newRow("end") << 50 << int(Qt::Key_End) << QList<int>{100, 100};
        // The slider cannot move further, yet both the step and the end are reported.
        QTest::newRow("right arrow at max") << 100 << int(Qt::Key_Right) << QList<int>{100, 100};
        QTest::newRow("home at min") << 1 << int(Qt::Key_Home) << QList<int>{1, 1};
    }
    void keys() {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(QList<int>, seen);
        Fixture f;
        f.bar.SetPosition(start);
        // Removes the entry that SetPosition leaves when start is not 50.
        f.seen.clear();
        QVERIFY(f.Show());
        QTest::keyClick(&f.bar, Qt::Key(key));
        QCOMPARE(f.seen, seen);
    }

    // Held keys: each repeat is a step; the end comes once, at the real release.
    void auto_repeat_steps_then_one_end() {
        Fixture f;
        f.seen.clear();
        QVERIFY(f.Show());
        QTest::keyPress(&f.bar, Qt::Key_Right);
        // The last argument marks the event as an automatic repeat.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&f.bar, &repeat);
        // Some systems send a release with every repeat. It carries the repeat mark too and must
        // not count as the end: the press gives 51, the repeat 52, this release nothing, and the
        // real one 52 again.
        QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&f.bar, &repeatRelease);
        QTest::keyRelease(&f.bar, Qt::Key_Right);
        QCOMPARE(f.seen, (QList<int>{51, 52, 52}));
    }

    // Taking the thumb and letting go without moving still reports, once, at the end.
    void click_on_thumb_without_moving() {
        Fixture f;
        f.seen.clear();
        QVERIFY(f.Show());
        // Taken after Show, when the slider has its final style and size.
        const QPoint thumb = f.Thumb();
        QTest::mousePress(&f.bar, Qt::LeftButton, Qt::NoModifier, thumb);
        QTest::mouseRelease(&f.bar, Qt::LeftButton, Qt::NoModifier, thumb);
        QCOMPARE(f.seen, QList<int>{50});
    }

    // Dragging: every step reports the new position; the end reports once more.
    void drag_reports_each_step_and_the_end() {
        Fixture f;
        f.seen.clear();
        QVERIFY(f.Show());
        const QPoint thumb = f.Thumb();
        QTest::mousePress(&f.bar, Qt::LeftButton, Qt::NoModifier, thumb);
        // No button causes the move, but the left one is listed as held, as in a real drag.
        QMouseEvent move1(QEvent::MouseMove, QPointF(thumb + QPoint(40, 0)),
                          f.bar.mapToGlobal(QPointF(thumb + QPoint(40, 0))), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f.bar, &move1);
        // Read from the slider rather than written as a number, since the pixels to a step depend
        // on the style's thumb and groove.
        const int afterFirst = f.bar.Position();
        QMouseEvent move2(QEvent::MouseMove, QPointF(thumb + QPoint(80, 0)),
                          f.bar.mapToGlobal(QPointF(thumb + QPoint(80, 0))), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f.bar, &move2);
        const int afterSecond = f.bar.Position();
        // The position shows beside the thumb while it is held.
        auto* tip = qobject_cast<QLabel*>(f.bar.PositionToolTip());
        // The cast gives null both when there is no tip and when it is not a label.
        QVERIFY(tip != nullptr);
        QCOMPARE(tip->text(), QString::number(afterSecond));
        // Released where the second move ended, so the end adds no step of its own and repeats
        // afterSecond.
        QTest::mouseRelease(&f.bar, Qt::LeftButton, Qt::NoModifier, thumb + QPoint(80, 0));
        QVERIFY(afterFirst > 50);
        QVERIFY(afterSecond > afterFirst);
        QCOMPARE(f.seen, (QList<int>{afterFirst, afterSecond, afterSecond}));
        QTRY_VERIFY_WITH_TIMEOUT(f.bar.PositionToolTip() == nullptr, 5000);
    }

    // The tip sits centred above the thumb, clear of thumb and ticks, inside the screen; with
    // no room above (a slider at the screen's top edge) it goes below the slider instead.
    void tool_tip_above_the_thumb_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("place"); // where the slider's window stands on the screen
        QTest::newRow("middle of the screen, thumb in the middle") << 50 << "middle";
        QTest::newRow("middle of the screen, thumb at Min") << 1 << "middle";
        QTest::newRow("top-left corner, thumb at Min") << 1 << "top left";
        QTest::newRow("right edge, thumb at Max") << 100 << "right";
    }
    void tool_tip_above_the_thumb() {
        QFETCH(int, position);
        QFETCH(QString, place);
        Fixture f;
        f.bar.SetPosition(position);
        // The available area leaves out task bars and the like, and the tip has to stay within it.
        const QRect screen = f.bar.screen()->availableGeometry();
        // Half of 377 by 25 is 188,12, which puts the slider's middle on the screen's. right() is
        // the last column inside the screen, hence the + 1: on columns 0 to 1919 the slider starts
        // at 1543 and ends at 1919.
        if (place == "middle")
            f.bar.move(screen.center() - QPoint(188, 12));
        else if (place == "top left")
            f.bar.move(screen.topLeft());
        else
            f.bar.move(screen.right() - f.bar.width() + 1, screen.center().y());
        QVERIFY(f.Show());
        const QPoint thumb = f.Thumb();
        // The button stays down through the checks below, because the tip exists only while the
        // thumb is held.
        QTest::mousePress(&f.bar, Qt::LeftButton, Qt::NoModifier, thumb);
        QWidget* tip = f.bar.PositionToolTip();
        QVERIFY(tip != nullptr);
        const QRect at = tip->geometry();
        QVERIFY2(screen.contains(at), qPrintable(QStringLiteral("tip at %1,%2 %3x%4")
                                                     .arg(at.x())
                                                     .arg(at.y())
                                                     .arg(at.width())
                                                     .arg(at.height())));
        // Brought into screen coordinates, in which the tip's geometry is given.
        const QRect slider(f.bar.mapToGlobal(QPoint(0, 0)), f.bar.size());
        const QPoint thumbOnScreen = f.bar.mapToGlobal(thumb);
        if (place == "top left") {
            QVERIFY(at.top() > slider.bottom()); // below the whole slider, ticks included
        } else {
            // The tip must end above the upper edge of the thumb, not merely above its centre.
            QVERIFY(at.bottom() < f.bar.mapToGlobal(f.Handle().topLeft()).y());
        }
        // Centred on the thumb, unless the screen's edge pushed it in.
        const bool pushed = at.left() == screen.left() || at.right() == screen.right();
        // A tip touching either side may have been shifted to fit, so its centre proves nothing.
        // Otherwise one pixel is allowed for the rounding of centres of even widths.
        if (!pushed)
            QVERIFY(qAbs(at.center().x() - thumbOnScreen.x()) <= 1);
        QTest::mouseRelease(&f.bar, Qt::LeftButton, Qt::NoModifier, thumb);
        // Checked without waiting: the release itself must take the tip away.
        QVERIFY(f.bar.PositionToolTip() == nullptr);
    }

    // Where the arrow keys go must show: the focused slider looks different.
    void focus_mark() {
        Fixture f;
        QWidget other;
        QVERIFY(f.Show());
        // Show asks for the focus, so it has to be given up before the first picture.
        f.bar.clearFocus();
        QTRY_VERIFY_WITH_TIMEOUT(!f.bar.hasFocus(), 5000);
        const QImage unfocused = f.bar.grab().toImage();
        // Tab stands for focus gained by keyboard, which a style may mark differently from focus
        // gained by a click.
        f.bar.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(f.bar.hasFocus(), 5000);
        const QImage focused = f.bar.grab().toImage();
        QVERIFY(focused != unfocused);
    }

    void wheel_step_then_end() {
        Fixture f;
        f.seen.clear();
        QVERIFY(f.Show());
        // 120 is one notch of an ordinary wheel.
        QWheelEvent wheel(QPointF(10, 10), f.bar.mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&f.bar, &wheel);
        // The step and the end. The size and direction of the step are left open; the position
        // just has to leave 50.
        QCOMPARE(f.seen.size(), 2);
        QCOMPARE(f.seen.last(), f.bar.Position());
        QVERIFY(f.bar.Position() != 50);
    }

    // A failing handler reaches the error box; the slider keeps working.
    void failing_handler_goes_to_box() {
        platformtest::ErrorBoxes boxes;
        Fixture f;
        // Replaces the recording handler, so seen stays empty and the box is the only trace.
        f.bar.OnChange = [](TObject*) { throw std::runtime_error("no"); };
        // The exception must not leave SetPosition, and the new position must stand although the
        // handler failed.
        f.bar.SetPosition(10);
        QCOMPARE(f.bar.Position(), 10);
        QCOMPARE(boxes.texts, QStringList{"no."});
    }
};

ZOETREL_PLATFORM_TEST_MAIN(TestTrackBar)
#include "test_trackbar.moc"
