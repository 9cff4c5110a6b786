// Key names to entry numbers for the in-memory profile files: open addressing over 8-byte slots, at
// most 70% full, so that tens of thousands of entries take little memory and no allocation each.
// The table keeps only part of each name's hash; the caller says whether an entry has the name.
#pragma once

#include <QtGlobal>
#include <vector>

namespace relvano::exports {

class ProfileKeyTable {
public:
    // Makes room for this many entries at once.
    void reserve(qsizetype entries);

    // The entry whose name has this hash and for which isNamed(entry) holds; -1 when there is none.
    template <typename IsNamed> qsizetype find(size_t hash, IsNamed isNamed) const {
        if (m_slots.empty())
            return -1;
        const auto tag = quint32(hash);
        const size_t mask = m_slots.size() - 1;
        for (size_t index = start(tag) & mask;; index = (index + 1) & mask) {
            const Slot& slot = m_slots[index];
            if (slot.entry == 0)
                return -1;
            if (slot.tag == tag && isNamed(qsizetype(slot.entry - 1)))
                return qsizetype(slot.entry - 1);
        }
    }
    // Adds an entry whose name is not in the table yet.
    void insert(size_t hash, qsizetype entry);

private:
    struct Slot {
        quint32 tag = 0;
        quint32 entry = 0; // the entry number + 1; 0 marks an empty slot
    };
    static size_t start(quint32 tag);
    void resize(size_t slots);
    void place(const Slot& slot);

    std::vector<Slot> m_slots; // a power of two in size
    qsizetype m_used = 0;
};

} // namespace relvano::exports
