#pragma once

#include <cstdint>

namespace glintwell {

// Where the entropy decoding of the scan stands, besides the bit reader: the DC predictors,
// the last symbol's run and value, the restarts, and whether a marker has been met inside
// the data.
struct EntropyState {
    std::int16_t dc_pred[3] = {}; // DC predictors of components 0, 1, 2
    std::int16_t run_length = 0;  // last symbol's zero run
    std::int16_t coef_value = 0;  // last symbol's coefficient

    std::uint16_t restart_interval = 0; // MCUs per restart interval; 0: no restarts
    std::uint8_t restart_pending = 0;   // the next MCU begins with a restart
    std::uint32_t mcu_count = 0;        // MCUs since the scan began or the last forced restart

    // Set when the decoded bits have reached past the data into a marker, that is, when
    // a reader that fetches only what it needs would have met the marker. Cleared at the
    // end of each MCU row (`bytes_used_at_clear` remembers where) and by a restart.
    std::uint32_t marker_hit = 0;
    std::uint32_t bytes_used_at_clear = 0;

    // Forgets any marker met so far, the bit reader having used `bytes_used` bytes.
    void ClearMarker(std::uint32_t bytes_used) {
        marker_hit = 0;
        bytes_used_at_clear = bytes_used;
    }
    // The bit reader has resumed after a restart marker: the predictors start from zero.
    void Restarted() {
        ClearMarker(0);
        dc_pred[0] = dc_pred[1] = dc_pred[2] = 0;
    }
    // One more MCU decoded: a restart comes after every `restart_interval` of them.
    void CountMcu() {
        ++mcu_count;
        restart_pending = restart_interval != 0 && mcu_count % restart_interval == 0;
    }
    // A marker met where data was expected: the next MCU begins with a restart, and the
    // count towards the next interval starts over.
    void ForceRestart() {
        restart_pending = 1;
        mcu_count = 0;
    }
};

} // namespace glintwell
