#include "ProfileImage.h"

#include "foundation/Gbk.h"

#include <QByteArrayView>

namespace relvano::exports {

namespace {

// The reader's buffer of 255 bytes keeps at most 254 bytes of a value.
constexpr qsizetype ValueLimit = 254;

bool isBlank(char byte) {
    return byte == ' ' || byte == '\t';
}

QByteArrayView trimmed(QByteArrayView bytes) {
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.sliced(begin, end - begin);
}

bool isAsciiOnly(QByteArrayView bytes) {
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return false;
    }
    return true;
}

// Names match without case: the folded text of the GBK bytes is the key of the lookup tables.
QString foldedName(QByteArrayView bytes) {
    if (isAsciiOnly(bytes))
        return QString::fromLatin1(bytes).toLower();
    QString text = foundation::fromGbk(bytes.toByteArray());
    for (QChar& character : text)
        character = character.toCaseFolded();
    return text;
}

enum class LineKind { Other, Section, Entry };

LineKind classify(QByteArrayView content, QByteArrayView& name, QByteArrayView& value) {
    const QByteArrayView text = trimmed(content);
    if (text.isEmpty() || text.front() == ';')
        return LineKind::Other;
    if (text.front() == '[') {
        const qsizetype close = text.lastIndexOf(']');
        if (close < 0)
            return LineKind::Other;
        name = trimmed(text.sliced(1, close - 1));
        return LineKind::Section;
    }
    const qsizetype equals = text.indexOf('=');
    if (equals < 0) {
        name = text;
        value = {};
    } else {
        name = trimmed(text.first(equals));
        value = trimmed(text.sliced(equals + 1));
    }
    return LineKind::Entry;
}

QByteArrayView unquoted(QByteArrayView value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

QByteArray cutToLimit(QByteArrayView value) {
    if (value.size() <= ValueLimit)
        return value.toByteArray();
    qsizetype end = 0;
    while (end < ValueLimit) {
        const auto byte = static_cast<unsigned char>(value[end]);
        const qsizetype width = byte >= 0x81 && byte <= 0xFE ? 2 : 1;
        if (end + width > ValueLimit)
            break;
        end += width;
    }
    return value.first(end).toByteArray();
}

bool holdsLineBreak(const QByteArray& bytes) {
    return bytes.contains('\n') || bytes.contains('\r');
}

const QByteArray CrLf = QByteArrayLiteral("\r\n");

} // namespace

ProfileImage ProfileImage::fromBytes(const QByteArray& bytes) {
    ProfileImage image;
    qsizetype position = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        image.m_prefix = bytes.first(3);
        position = 3;
    }
    while (position < bytes.size()) {
        qsizetype newline = bytes.indexOf('\n', position);
        const qsizetype next = newline < 0 ? bytes.size() : newline + 1;
        qsizetype end = newline < 0 ? bytes.size() : newline;
        if (end > position && bytes[end - 1] == '\r')
            --end;
        Line line{bytes.sliced(position, end - position), bytes.sliced(end, next - end)};
        position = next;

        QByteArrayView name;
        QByteArrayView value;
        if (classify(line.content, name, value) == LineKind::Section) {
            Block block;
            block.hasHeading = true;
            block.name = name.toByteArray();
            block.heading = std::move(line);
            image.m_blocks.push_back(std::move(block));
            continue;
        }
        Block& block = image.m_blocks.back();
        if (!trimmed(line.content).isEmpty())
            block.lastNonBlank = static_cast<qsizetype>(block.body.size());
        block.body.push_back(std::move(line));
    }
    return image;
}

ProfileImage::Block* ProfileImage::findSection(const QByteArray& section) {
    const QString wanted = foldedName(section);
    for (Block& block : m_blocks) {
        if (block.hasHeading && foldedName(block.name) == wanted)
            return &block;
    }
    return nullptr;
}

void ProfileImage::buildKeys(Block& block) const {
    if (block.keysBuilt)
        return;
    block.keys.clear();
    for (qsizetype index = 0; index < static_cast<qsizetype>(block.body.size()); ++index) {
        QByteArrayView name;
        QByteArrayView value;
        if (classify(block.body[static_cast<size_t>(index)].content, name, value) != LineKind::Entry)
            continue;
        // The first line with a key counts.
        const QString folded = foldedName(name);
        if (!block.keys.contains(folded))
            block.keys.insert(folded, index);
    }
    block.keysBuilt = true;
}

ProfileImage::Line* ProfileImage::lastLine() {
    for (auto block = m_blocks.rbegin(); block != m_blocks.rend(); ++block) {
        if (!block->body.empty())
            return &block->body.back();
        if (block->hasHeading)
            return &block->heading;
    }
    return nullptr;
}

QString ProfileImage::value(QStringView section, QStringView key) {
    Block* block = findSection(foundation::toGbk(section.toString()));
    if (!block)
        return {};
    buildKeys(*block);
    const qsizetype index = block->keys.value(foldedName(foundation::toGbk(key.toString())), -1);
    if (index < 0)
        return {};
    QByteArrayView name;
    QByteArrayView value;
    classify(block->body[static_cast<size_t>(index)].content, name, value);
    return foundation::fromGbk(cutToLimit(unquoted(value)));
}

void ProfileImage::write(QStringView section, QStringView key, const QString& value) {
    const QByteArray sectionBytes = foundation::toGbk(section.toString());
    const QByteArray keyBytes = foundation::toGbk(key.toString());
    const QByteArray valueBytes = foundation::toGbk(value);
    // Line breaks in a name or value change how the file reads back: such a write is made to the
    // text and the image is read afresh from it.
    bool reread = holdsLineBreak(sectionBytes) || holdsLineBreak(keyBytes) || holdsLineBreak(valueBytes);

    const auto endLineBeforeNewOne = [&](Line& line) {
        if (line.terminator.endsWith('\n'))
            return;
        if (!line.terminator.isEmpty())
            reread = true; // a lone CR at the end of the file becomes part of the line
        line.terminator += CrLf;
    };

    Block* block = findSection(sectionBytes);
    const Line entry{keyBytes + '=' + valueBytes, CrLf};
    QByteArrayView entryName;
    QByteArrayView entryValue;
    const LineKind entryKind = classify(entry.content, entryName, entryValue);
    if (entryKind == LineKind::Section)
        reread = true;

    if (block) {
        buildKeys(*block);
        const qsizetype index = block->keys.value(foldedName(keyBytes), -1);
        if (index >= 0) {
            Line& line = block->body[static_cast<size_t>(index)];
            QByteArrayView storedName;
            QByteArrayView storedValue;
            classify(line.content, storedName, storedValue);
            line = Line{storedName.toByteArray() + '=' + valueBytes, CrLf};
        } else {
            const qsizetype position = block->lastNonBlank + 1;
            endLineBeforeNewOne(position == 0 ? block->heading : block->body[static_cast<size_t>(position - 1)]);
            block->body.insert(block->body.begin() + position, entry);
            block->lastNonBlank = position;
            if (entryKind == LineKind::Entry) {
                const QString folded = foldedName(entryName);
                if (!block->keys.contains(folded))
                    block->keys.insert(folded, position);
            }
        }
    } else {
        if (Line* last = lastLine())
            endLineBeforeNewOne(*last);
        else if (!m_prefix.isEmpty())
            m_blocks.front().body.push_back(Line{QByteArray(), CrLf});
        Block added;
        added.hasHeading = true;
        added.heading = Line{'[' + sectionBytes + ']', CrLf};
        QByteArrayView headingName;
        QByteArrayView unused;
        if (classify(added.heading.content, headingName, unused) != LineKind::Section)
            reread = true;
        added.name = headingName.toByteArray();
        added.body.push_back(entry);
        added.lastNonBlank = 0;
        m_blocks.push_back(std::move(added));
    }

    if (reread)
        *this = fromBytes(bytes());
}

QByteArray ProfileImage::bytes() const {
    qsizetype size = m_prefix.size();
    for (const Block& block : m_blocks) {
        size += block.heading.content.size() + block.heading.terminator.size();
        for (const Line& line : block.body)
            size += line.content.size() + line.terminator.size();
    }
    QByteArray result;
    result.reserve(size);
    result += m_prefix;
    for (const Block& block : m_blocks) {
        if (block.hasHeading)
            result += block.heading.content + block.heading.terminator;
        for (const Line& line : block.body) {
            result += line.content;
            result += line.terminator;
        }
    }
    return result;
}

} // namespace relvano::exports
