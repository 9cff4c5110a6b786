// Which download chunks the simulated air loses: a given share of them, spread evenly and the
// same on every run, so that a test knows in advance which chunks fail.
#pragma once

namespace relvano::radiosim {

class FailShare {
public:
    // share: 0 (none fails) to 1 (every one fails).
    explicit FailShare(double share = 0)
        : m_share(share) {}

    // Counts one more chunk; true when this one fails. Every chunk adds the share to a sum; the
    // chunk that brings it to 1 fails and takes 1 off, so 0.25 fails the 4th, 8th, 12th ...
    bool nextFails() {
        m_sum += m_share;
        // The allowance makes ten times 0.1 reach 1, although the sum in binary is just below.
        if (m_sum < 1.0 - 1e-9)
            return false;
        m_sum -= 1.0;
        return true;
    }

private:
    double m_share = 0;
    double m_sum = 0;
};

} // namespace relvano::radiosim
