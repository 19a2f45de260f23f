// Whole-number conversion between text and signed 32-bit integers, as the window code uses it.
#pragma once

#include <QString>
#include <cstdint>

/// Decimal text (optional sign, digits, nothing else) to a signed 32-bit integer. Anything else,
/// including a value out of range, raises EConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt(const QString& text);

/// Decimal text of a value.
QString IntToStr(std::int32_t value);
