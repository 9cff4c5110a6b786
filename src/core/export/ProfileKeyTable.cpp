#include "ProfileKeyTable.h"

namespace relvano::exports {

namespace {

// The fewest slots, a power of two, that hold the entries at most 70% full.
size_t slotsFor(qsizetype entries) {
    size_t slots = 16;
    while (slots * 7 < size_t(entries) * 10)
        slots *= 2;
    return slots;
}

} // namespace

size_t ProfileKeyTable::start(quint32 tag) {
    // Spreads the tag's bits over the index, so that names alike in their low bits part.
    quint64 mixed = tag;
    mixed *= 0x9E3779B97F4A7C15ULL;
    return size_t(mixed >> 32);
}

void ProfileKeyTable::reserve(qsizetype entries) {
    const size_t slots = slotsFor(entries);
    if (slots > m_slots.size())
        resize(slots);
}

void ProfileKeyTable::insert(size_t hash, qsizetype entry) {
    reserve(m_used + 1);
    place(Slot{quint32(hash), quint32(entry + 1)});
    ++m_used;
}

void ProfileKeyTable::place(const Slot& slot) {
    const size_t mask = m_slots.size() - 1;
    size_t index = start(slot.tag) & mask;
    while (m_slots[index].entry != 0)
        index = (index + 1) & mask;
    m_slots[index] = slot;
}

void ProfileKeyTable::resize(size_t slots) {
    std::vector<Slot> old(slots);
    old.swap(m_slots);
    for (const Slot& slot : old) {
        if (slot.entry != 0)
            place(slot);
    }
}

} // namespace relvano::exports
