// Whole-number conversion between text and signed 32-bit integers, as the window code uses it.
#include "platform/core/convert.h"

#include "platform/core/exception.h"

#include <limits>

std::int32_t StrToInt(const QString& text) {
    const auto fail = [&text]() -> std::int32_t {
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    };
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return fail();
    // Accumulated as a negative number so that the lowest value fits.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return fail();
        value = value * 10 - (c - u'0');
        if (value < std::numeric_limits<std::int32_t>::min())
            return fail();
    }
    if (!negative) {
        value = -value;
        if (value > std::numeric_limits<std::int32_t>::max())
            return fail();
    }
    return static_cast<std::int32_t>(value);
}

QString IntToStr(std::int32_t value) {
    return QString::number(value);
}
