// The scroll box: outer size with its border, explicit ranges, and children measured from the
// visible client area so that scrolling moves them.
#include "platform_test.h"

#include "platform/vcl/scrollbox.h"

#include <QScrollBar>

class TestScrollBox : public QObject {
    Q_OBJECT

private:
    struct Fixture {
        TScrollBox box;
        TControl* child;
        Fixture() : child(new TControl(box.ClientArea())) {
            box.SetBounds(0, 0, 570, 390);
            child->SetBounds(1, 1, 1000, 800);
            box.HorzScrollBar()->SetRange(1001);
            box.VertScrollBar()->SetRange(801);
        }
    };

private slots:
    void outer_size_includes_border() {
        Fixture f;
        QCOMPARE(f.box.Width(), 570);
        QCOMPARE(f.box.Height(), 390);
        const QRect client = f.box.ClientArea()->geometry();
        QVERIFY(client.left() >= 1 && client.top() >= 1);
        QVERIFY(client.right() < 570 - 1 && client.bottom() < 390 - 1);
    }

    void scrolling_moves_children() {
        Fixture f;
        QVERIFY(f.box.HorzScrollBar()->IsVisible());
        QVERIFY(f.box.VertScrollBar()->IsVisible());
        f.box.HorzScrollBar()->SetPosition(100);
        f.box.VertScrollBar()->SetPosition(50);
        QCOMPARE(f.child->Left(), -99);
        QCOMPARE(f.child->Top(), -49);
        // Placing the child places it in the visible area, whatever the scroll position.
        f.child->SetLeft(10);
        QCOMPARE(f.child->geometry().left(), 10);
        f.box.HorzScrollBar()->SetPosition(0);
        QCOMPARE(f.child->Left(), 110);
    }

    void range_keeps_position_unless_outside() {
        Fixture f;
        f.box.VertScrollBar()->SetPosition(300);
        f.box.VertScrollBar()->SetRange(900);
        QCOMPARE(f.box.VertScrollBar()->Position(), 300);
        QCOMPARE(f.box.VertScrollBar()->Range(), 900);
        const int top = f.child->Top();
        f.box.VertScrollBar()->SetRange(500);
        const int pulledTo = f.box.VertScrollBar()->Position();
        QVERIFY(pulledTo < 300);
        QCOMPARE(pulledTo, 500 - f.box.ClientArea()->height());
        QCOMPARE(f.child->Top(), top + (300 - pulledTo));
    }

    // A range within the client area needs no bar, and scrolls back to the start.
    void small_range_hides_bar() {
        Fixture f;
        f.box.HorzScrollBar()->SetPosition(40);
        f.box.HorzScrollBar()->SetRange(200);
        QVERIFY(!f.box.HorzScrollBar()->IsVisible());
        QCOMPARE(f.box.HorzScrollBar()->Position(), 0);
        QCOMPARE(f.child->Left(), 1);
    }

    void range_follows_children_until_set() {
        TScrollBox box;
        box.SetBounds(0, 0, 200, 100);
        auto* child = new TControl(box.ClientArea());
        child->SetBounds(0, 0, 50, 50);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.HorzScrollBar()->Range(), -1);
        QVERIFY(!box.HorzScrollBar()->IsVisible());
        child->SetBounds(0, 0, 500, 50);
        QVERIFY(box.HorzScrollBar()->IsVisible());
    }

    // A wheel turned over the picture scrolls the box: down, or across with Shift. (Qt hands a
    // real wheel event on from the child that ignores it to the box; a sent one it does not.)
    void wheel_over_a_child_scrolls() {
        Fixture f;
        f.box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.box));
        const QPointF at(100, 100);
        auto turn = [&](Qt::KeyboardModifiers modifiers) {
            QWheelEvent wheel(at, f.box.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&f.box, &wheel);
        };
        turn(Qt::NoModifier);
        QVERIFY(f.box.VertScrollBar()->Position() > 0);
        QCOMPARE(f.box.HorzScrollBar()->Position(), 0);
        QCOMPARE(f.child->Top(), 1 - f.box.VertScrollBar()->Position());
        turn(Qt::ShiftModifier);
        QVERIFY(f.box.HorzScrollBar()->Position() > 0);
    }
};

ZOETREL_PLATFORM_TEST_MAIN(TestScrollBox)

#include "test_scrollbox.moc"
