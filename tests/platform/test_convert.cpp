// Whole-number conversion: what is a valid integer and the error text of what is not.
#include "platform_test.h"

#include "platform/core/convert.h"
#include "platform/core/exception.h"

// Drives StrToInt through a table whose rows hold a text, whether it converts and the value
// expected, then sends chosen numbers through IntToStr and back. Qt Test runs str_to_int once for
// each row of str_to_int_data, pairing the two by the _data suffix. A valid row compares the
// number; any other row has to end in an EConvertError whose message quotes the text unchanged.
class TestConvert : public QObject {
    Q_OBJECT

private slots:
    void str_to_int_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("digits") << "100" << true << 100;
        QTest::newRow("two zeros") << "00" << true << 0;
        QTest::newRow("negative") << "-5" << true << -5;
        QTest::newRow("plus sign") << "+7" << true << 7;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        // Written as a subtraction because 2147483648 does not fit a 32-bit int, so putting a
        // minus before it would not give an int constant.
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
        QTest::newRow("leading zeros") << "0001005" << true << 1005;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("lone minus") << "-" << false << 0;
        QTest::newRow("minus after digit") << "5-" << false << 0;
        QTest::newRow("letters") << "abc" << false << 0;
        QTest::newRow("digit and letter") << "1a" << false << 0;
        QTest::newRow("too large") << "2147483648" << false << 0;
        QTest::newRow("too small") << "-2147483649" << false << 0;
        QTest::newRow("far too large") << "99999999999999999999" << false << 0;
        QTest::newRow("fraction") << "1.5" << false << 0;
        QTest::newRow("space") << " 5" << false << 0;
        // U+0665 counts as a decimal digit in Unicode, so a check through QChar::isDigit would
        // accept it; this row requires that it is refused.
        QTest::newRow("arabic-indic digit") << QString(QChar(0x0665)) << false << 0;
    }
    void str_to_int() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        if (valid) {
            QCOMPARE(StrToInt(text), value);
            return;
        }
        try {
            StrToInt(text);
            // QFAIL records the failure and leaves the test, so a text that converts by mistake
            // cannot pass unnoticed.
            QFAIL("no error raised");
        } catch (const EConvertError& error) {
            QCOMPARE(error.Message(),
                     QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
    }

    void int_to_str_round_trip() {
        for (const int value : {0, 1, -1, 100, 1000, 2147483647, int(-2147483647 - 1)})
            QCOMPARE(StrToInt(IntToStr(value)), value);
        QCOMPARE(IntToStr(-5), QStringLiteral("-5"));
    }
};

ZOETREL_PLATFORM_TEST_MAIN(TestConvert)
#include "test_convert.moc"
