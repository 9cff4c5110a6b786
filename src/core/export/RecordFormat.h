// The fields of the menu data records: fixed widths counted in GBK bytes, amounts with two
// decimals, and the plain decimal text that every number column becomes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <optional>
#include <string>
#include <string_view>

namespace relvano::exports {

class GbkEncoder;

enum class Alignment { Left, Right };

// count copies of text joined together; empty for a count of zero or less.
QString RepeatString(const QString& text, int count);
QByteArray RepeatString(const QByteArray& text, int count);

// The text as GBK bytes in a field of exactly width bytes (empty for width <= 0). Every CR LF pair
// is removed first; a lone CR or LF stays. Shorter text is padded with blanks after (Left) or before
// (Right); longer text keeps its longest leading run of whole characters that fits, padded after.
QByteArray AlignString(const QString& text, Alignment alignment, int width);

// A running or group counter as decimal digits, zero-padded on the left to the width.
QByteArray zeroPadded(int counter, int width);

// One record being put together. A record is a few dozen bytes: its fields are written in place into
// a small buffer, and the record joins the data file's bytes in one piece.
class Record {
public:
    void clear() { m_bytes.clear(); }
    void add(QByteArrayView bytes) { m_bytes.append(bytes.data(), bytes.size()); }
    // The field of AlignString, converted through the run's encoder.
    void addAligned(QStringView text, Alignment alignment, int width, GbkEncoder& encoder);
    // An ASCII field (an amount); cut to the width when longer.
    void addAligned(std::string_view ascii, Alignment alignment, int width);
    // The field of zeroPadded.
    void addZeroPadded(int counter, int width);
    QByteArrayView bytes() const { return {m_bytes.constData(), m_bytes.size()}; }

private:
    char* extend(qsizetype bytes);

    QVarLengthArray<char, 256> m_bytes;
};

// Plain decimal text of a number read as text ("12.50" -> "12.5", "8.00" -> "8", "-0" -> "0",
// "+7" -> "7", "1.5E+3" -> "1500"). Surrounding blanks are allowed; nothing when the text is no number.
std::optional<QString> normalizedNumberText(QString text);
// The same in place; false (text unchanged) when the text is no number.
bool normalizeNumberText(QString& text);

// Shortest decimal text that reads back as the same value, in plain (not exponent) notation.
QString shortestText(float value);
QString shortestText(double value);

enum class AmountPrecision { Single, Double };

// An amount as "0.00": the value of the text, through single or double precision, written from
// its shortest decimal text and rounded half away from zero to two places (12.5 -> "12.50",
// 0.125 -> "0.13", 8 -> "8.00"); a result that rounds to zero has no minus sign. Nothing when
// the text is no number or the value is not finite.
std::optional<QString> formatAmount(const QString& text, AmountPrecision precision);
// The same into an ASCII text; false when the text is no number or the value is not finite.
bool formatAmount(QStringView text, AmountPrecision precision, std::string& formatted);

} // namespace relvano::exports
