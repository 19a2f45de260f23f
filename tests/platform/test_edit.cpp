// The edit box: which character each key sends, the key handler's say over it, and leaving.
#include "platform_test.h"

#include "platform/core/exception.h"
#include "platform/vcl/edit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using platformtest::ErrorBoxes;

// Follows a key through the edit box: CharacterOfKey turns the key event into a character,
// KeyPress hands that to OnKeyPress by reference, and what the handler leaves in it is applied to
// the text. Some tests call KeyPress directly with a character code, while others send key or
// input method events and so cover the way in as well. The remaining ones check setting an
// unchanged text, the exit event on focus changes, and drags over the box.
class TestEdit : public QObject {
    Q_OBJECT

private slots:
    // The character each key sends to the handler; 0: none, the box handles the key itself.
    void characters_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("character");
        QTest::newRow("digit") << int(Qt::Key_5) << 0 << "5" << int('5');
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << "a" << int('a');
        QTest::newRow("minus") << int(Qt::Key_Minus) << 0 << "-" << int('-');
        QTest::newRow("keypad digit")
            << int(Qt::Key_7) << int(Qt::KeypadModifier) << "7" << int('7');
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << "\b" << 8;
        QTest::newRow("return") << int(Qt::Key_Return) << 0 << "\r" << 13;
        QTest::newRow("enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r" << 13;
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << "\x1b" << 27;
        // Ctrl with a letter gives the letter's place in the alphabet: C is the third, so 3, and
        // likewise V gives 22, X 24 and Z 26. The handler_decides and shortcut tests use these
        // same codes.
        QTest::newRow("copy") << int(Qt::Key_C) << int(Qt::ControlModifier) << "\x03" << 3;
        QTest::newRow("paste") << int(Qt::Key_V) << int(Qt::ControlModifier) << "\x16" << 22;
        QTest::newRow("cut") << int(Qt::Key_X) << int(Qt::ControlModifier) << "\x18" << 24;
        QTest::newRow("undo") << int(Qt::Key_Z) << int(Qt::ControlModifier) << "\x1a" << 26;
        // The event has no text here, so 127 must come from the key and its modifier. The Delete
        // key is the reverse: its text \x7f is also 127, yet it has to give 0. Text alone
        // therefore cannot decide the character.
        QTest::newRow("ctrl+backspace")
            << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << "" << 127;
        QTest::newRow("delete key") << int(Qt::Key_Delete) << 0 << "\x7f" << 0;
        QTest::newRow("left arrow") << int(Qt::Key_Left) << 0 << "" << 0;
        QTest::newRow("tab") << int(Qt::Key_Tab) << 0 << "\t" << 0;
    }
    void characters() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(int, character);
        // The event is built by hand and given straight to the function, so no widget, focus or
        // window is involved.
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QCOMPARE(int(zoetrel::CharacterOfKey(event)), character);
    }

    // What the box does with a character after its handler: the handler may drop it (0), pass
    // it, swap it, change the text first, or fail (the character is lost, the box shows).
    void handler_decides_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("typed");
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("errors");
        // Caret 1 lies between the 1 and the first 0, so the 5 goes in there. The result "1500"
        // just fills the limit of four characters set in handler_decides.
        QTest::newRow("passes digit at caret") << "100" << 1 << int('5') << "pass"
                                               << "1500" << 0;
        QTest::newRow("drops letter") << "100" << 3 << int('x') << "drop"
                                      << "100" << 0;
        QTest::newRow("drops backspace") << "100" << 3 << 8 << "drop"
                                         << "100" << 0;
        QTest::newRow("backspace applies") << "100" << 3 << 8 << "pass"
                                           << "10" << 0;
        QTest::newRow("return changes nothing") << "100" << 3 << 13 << "pass"
                                                << "100" << 0;
        QTest::newRow("swapped character") << "10" << 2 << int('a') << "swap7"
                                           << "107" << 0;
        // The handler replaces the empty text with "1" while the 5 is still pending, and the 5
        // then goes in behind it. Working from a text or caret saved before the call would break
        // this row.
        QTest::newRow("applied to text after handler") << "" << 0 << int('5') << "write1"
                                                       << "15" << 0;
        QTest::newRow("max length") << "1005" << 4 << int('5') << "pass"
                                    << "1005" << 0;
        QTest::newRow("failing handler loses it") << "100" << 3 << int('5') << "throw"
                                                  << "100" << 1;
        // The text is one character longer than the limit of four, but the result does not depend
        // on whether the final 4 is kept: the word before the caret goes and the space in front of
        // it stays.
        QTest::newRow("ctrl+backspace deletes word") << "12 34" << 5 << 127 << "pass"
                                                     << "12 " << 0;
    }
    void handler_decides() {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(int, typed);
        QFETCH(QString, handler);
        QFETCH(QString, expected);
        QFETCH(int, errors);
        ErrorBoxes boxes;
        TEdit edit;
        edit.SetMaxLength(4);
        edit.SetText(text);
        // Set after the text, because a line edit moves its caret to the end when it gets a new
        // text.
        edit.setCursorPosition(caret);
        int calls = 0;
        // Assigning to key changes what the box applies afterwards, since it is a reference. A
        // check that fails in here leaves only the lambda; the failure is still recorded for the
        // test.
        edit.OnKeyPress = [&](TObject* sender, char16_t& key) {
            QVERIFY(sender == &edit);
            QCOMPARE(int(key), typed);
            ++calls;
            if (handler == "drop")
                key = 0;
            else if (handler == "swap7")
                key = u'7';
            else if (handler == "write1")
                edit.SetText(QStringLiteral("1"));
            else if (handler == "throw")
                throw EConvertError(QStringLiteral("'x' is not a valid integer value"));
        };
        // Returns normally in the "throw" row too: the error ends in a box, which ErrorBoxes
        // records, so the checks below still run.
        edit.KeyPress(static_cast<char16_t>(typed));
        QCOMPARE(calls, 1);
        QCOMPARE(edit.Text(), expected);
        QCOMPARE(boxes.texts.size(), errors);
        if (errors > 0)
            QCOMPARE(boxes.texts.first(), QStringLiteral("'x' is not a valid integer value."));
    }

    // Real key presses go through the handler; the Delete key sends none and still edits.
    void keyboard_reaches_handler() {
        TEdit edit;
        QList<int> seen;
        edit.OnKeyPress = [&](TObject*, char16_t& key) {
            seen.append(key);
            // Digits and backspace (8) pass and anything else is zeroed, so the "a" of "1a2" never
            // reaches the text.
            if (key != 8 && (key < u'0' || key > u'9'))
                key = 0;
        };
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QTest::keyClicks(&edit, QStringLiteral("1a2"));
        QCOMPARE(edit.Text(), QStringLiteral("12"));
        // Home puts the caret before "12" and Delete takes the 1. Neither key, nor End below,
        // calls the handler, so seven key presses leave four entries in seen. The "a" is among
        // them because it is noted before being dropped.
        QTest::keyClick(&edit, Qt::Key_Home);
        QTest::keyClick(&edit, Qt::Key_Delete);
        QCOMPARE(edit.Text(), QStringLiteral("2"));
        QTest::keyClick(&edit, Qt::Key_End);
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.Text(), QString());
        QCOMPARE(seen, (QList<int>{'1', 'a', '2', 8}));
    }

    // Text committed by an input method arrives character by character.
    void input_method_text() {
        TEdit edit;
        QList<int> seen;
        edit.OnKeyPress = [&](TObject*, char16_t& key) {
            seen.append(key);
            if (key == u'x')
                key = 0;
        };
        // One commit of three characters, with no key events, must give three handler calls, each
        // with its own chance to drop a character.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("5x6"));
        QApplication::sendEvent(&edit, &commit);
        QCOMPARE(seen, (QList<int>{'5', 'x', '6'}));
        QCOMPARE(edit.Text(), QStringLiteral("56"));
    }

    // The clipboard and undo shortcuts arrive as characters: dropped, they do nothing.
    void dropped_shortcuts_do_nothing() {
        // The clipboard and the box hold different texts so that any shortcut taking effect would
        // show: a cut or copy would put "123" on the clipboard, and a paste would put "9" in the
        // box.
        QGuiApplication::clipboard()->setText(QStringLiteral("9"));
        TEdit edit;
        edit.SetText(QStringLiteral("123"));
        QList<int> seen;
        edit.OnKeyPress = [&](TObject*, char16_t& key) {
            seen.append(key);
            key = 0;
        };
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        // Without a selection, cut and copy would have nothing to act on and the test would prove
        // little.
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(seen, (QList<int>{24, 22, 26, 3}));
        QCOMPARE(edit.Text(), QStringLiteral("123"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("9"));
    }

    // Passed on, the same characters cut, paste and undo.
    void passed_shortcuts_edit() {
        QGuiApplication::clipboard()->setText(QStringLiteral("9"));
        TEdit edit;
        edit.SetText(QStringLiteral("123"));
        edit.selectAll();
        // No handler is assigned, so the characters go through unchanged. The cut replaces the "9"
        // on the clipboard with "123", the paste brings "123" back, and the undo reverts the paste
        // alone, which leaves the box empty.
        edit.KeyPress(24);
        QCOMPARE(edit.Text(), QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("123"));
        edit.KeyPress(22);
        QCOMPARE(edit.Text(), QStringLiteral("123"));
        edit.KeyPress(26);
        QCOMPARE(edit.Text(), QString());
    }

    void set_text_same_is_no_change() {
        TEdit edit;
        edit.SetText(QStringLiteral("100"));
        // A plain setText would move the caret to the end, 3, even for an equal text, so a caret
        // still at 1 shows that the second call left the box alone.
        edit.setCursorPosition(1);
        int edits = 0;
        connect(&edit, &QLineEdit::textChanged, this, [&] { ++edits; });
        edit.SetText(QStringLiteral("100"));
        QCOMPARE(edits, 0);
        QCOMPARE(edit.cursorPosition(), 1);
    }

    // Focus moving to another control is an exit; the window losing activation is not.
    void exit_on_focus_loss() {
        QWidget window;
        auto* edit = new TEdit(&window);
        auto* other = new TEdit(&window);
        other->move(0, 30);
        int exits = 0;
        edit->OnExit = [&](TObject* sender) {
            QVERIFY(sender == edit);
            ++exits;
        };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        edit->setFocus(Qt::OtherFocusReason);
        // The focus events are made by hand so that each carries a known reason. The reason is
        // what separates the two FocusOut events: ActiveWindowFocusReason leaves the count at 0,
        // TabFocusReason raises it to 1.
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QApplication::sendEvent(edit, &in);
        QFocusEvent deactivated(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(edit, &deactivated);
        QCOMPARE(exits, 0);
        QFocusEvent tabbed(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &tabbed);
        QCOMPARE(exits, 1);
    }

    // Files dragged over the box are left to the window behind it.
    void file_drags_pass_through() {
        TEdit edit;
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.gif"))});
        // The drag carries text besides the file URL, and a line edit accepts text by default. The
        // URLs must therefore outweigh the text for the drag to be refused; the second drag, with
        // text only, must still be accepted.
        files.setText(QStringLiteral("/tmp/a.gif"));
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&edit, &enter);
        QVERIFY(!enter.isAccepted());
        QMimeData text;
        text.setText(QStringLiteral("12"));
        QDragEnterEvent textEnter(QPoint(2, 2), Qt::CopyAction, &text, Qt::LeftButton,
                                  Qt::NoModifier);
        QApplication::sendEvent(&edit, &textEnter);
        QVERIFY(textEnter.isAccepted());
    }
};

ZOETREL_PLATFORM_TEST_MAIN(TestEdit)
#include "test_edit.moc"
