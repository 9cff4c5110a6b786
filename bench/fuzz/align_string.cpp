// Fuzz target: the fields of the menu data records. AlignString must give exactly the width asked
// for, in GBK, keeping whole characters only; amounts and numbers come out in their one form. The
// in-place forms the exporters use (a record's field through one run's encoder, the ASCII amount, the
// number normalised in place) must give the same bytes as the plain ones.
//
// Input: one byte of alignment and width (bit 7: right; bits 0-6: width - 8, so -8..119), then
// the text as UTF-16 code units (lone surrogates included).
#include "FuzzSupport.h"
#include "export/GbkEncoder.h"
#include "export/RecordFormat.h"
#include "foundation/Gbk.h"

#include <QRegularExpression>
#include <cstring>

using namespace relvano;

namespace {

// Where each character of GBK bytes starts: a byte of 0x81 to 0xFE leads two.
bool isCharacterBoundary(const QByteArray& bytes, qsizetype at) {
    qsizetype position = 0;
    while (position < at) {
        const auto byte = quint8(bytes[position]);
        position += byte >= 0x81 && byte <= 0xFE ? 2 : 1;
    }
    return position == at;
}

qsizetype characterSizeAt(const QByteArray& bytes, qsizetype at) {
    const auto byte = quint8(bytes[at]);
    return byte >= 0x81 && byte <= 0xFE ? 2 : 1;
}

void checkAlignment(const QString& text, exports::Alignment alignment, int width) {
    const QByteArray field = exports::AlignString(text, alignment, width);
    if (width <= 0) {
        if (!field.isEmpty())
            fuzzing::fail("a field of no width is not empty");
        return;
    }
    if (field.size() != width)
        fuzzing::fail("a field of another width than asked for");
    const QByteArray gbk = foundation::toGbk(QString(text).remove(QStringLiteral("\r\n")));
    const QByteArray blanks(width, ' ');
    if (gbk.size() <= width) {
        const QByteArray padding = blanks.first(width - gbk.size());
        if (field != (alignment == exports::Alignment::Left ? gbk + padding : padding + gbk))
            fuzzing::fail("a short text is not padded on its side");
        return;
    }
    // Longer text: its longest leading run of whole characters that fits, blanks after.
    qsizetype kept = width;
    while (kept > 0 && !isCharacterBoundary(gbk, kept))
        --kept;
    if (kept + characterSizeAt(gbk, kept) <= width || field != gbk.first(kept) + blanks.first(width - kept))
        fuzzing::fail("a long text is not cut at the last whole character");
}

// One encoder for the whole session, as one export run keeps one for all its records.
exports::GbkEncoder& encoder() {
    static exports::GbkEncoder instance;
    return instance;
}

void checkInPlaceForms(const QString& text, exports::Alignment alignment, int width) {
    exports::Record record;
    record.add("R");
    record.addAligned(text, alignment, width, encoder());
    if (record.bytes().sliced(1) != exports::AlignString(text, alignment, width))
        fuzzing::fail("a record's field differs from AlignString");
    QByteArray converted;
    encoder().append(converted, text);
    if (converted != foundation::toGbk(text))
        fuzzing::fail("the run's encoder differs from the GBK converter");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const exports::Alignment alignment = (data[0] & 0x80) ? exports::Alignment::Right : exports::Alignment::Left;
    const int width = int(data[0] & 0x7F) - 8;
    QString text(qsizetype((size - 1) / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data + 1, size_t(text.size()) * 2);

    checkAlignment(text, alignment, width);
    checkInPlaceForms(text, alignment, width);
    // The same bytes read as GBK, as a value from a file would come.
    checkAlignment(foundation::fromGbk(QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1)),
                   alignment, width);

    static const QRegularExpression amountForm(QStringLiteral("^-?[0-9]+\\.[0-9]{2}$"));
    static const QRegularExpression plainForm(QStringLiteral("^-?[0-9]+(\\.[0-9]*[1-9])?$"));
    for (const exports::AmountPrecision precision :
         {exports::AmountPrecision::Single, exports::AmountPrecision::Double}) {
        const std::optional<QString> amount = exports::formatAmount(text, precision);
        if (amount && !amountForm.match(*amount).hasMatch())
            fuzzing::fail("an amount not of the form 0.00");
        std::string ascii;
        const bool formatted = exports::formatAmount(QStringView(text), precision, ascii);
        if (formatted != amount.has_value() || (amount && QString::fromStdString(ascii) != *amount))
            fuzzing::fail("the ASCII amount differs from the text amount");
        if (amount && width > 0) {
            exports::Record record;
            record.addAligned(ascii, alignment, width);
            if (record.bytes() != exports::AlignString(*amount, alignment, width))
                fuzzing::fail("the ASCII amount field differs from AlignString");
        }
    }
    const std::optional<QString> number = exports::normalizedNumberText(text);
    if (number && !plainForm.match(*number).hasMatch())
        fuzzing::fail("a number not in plain decimal form");
    QString inPlace = text;
    if (exports::normalizeNumberText(inPlace) != number.has_value() || inPlace != number.value_or(text))
        fuzzing::fail("the number normalised in place differs");
    return 0;
}
