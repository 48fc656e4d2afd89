// What every fuzz target shares: reading the input as a stream of choices,
// a clean slate per input, boards and fault schedules from the input, and
// the checks that stop the run (abort) when an invariant breaks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>
#include <string>

#include "simulator/board/simboard_control.h"

// The input as a stream of choices; an exhausted input answers zeros.
class FuzzInput {
  public:
    FuzzInput(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    bool Bool() { return (Byte() & 1) != 0; }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    uint32_t U32() { return static_cast<uint32_t>(U16()) | static_cast<uint32_t>(U16()) << 16; }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    // A value in [low, high].
    int64_t Range(int64_t low, int64_t high) {
        const uint64_t span = static_cast<uint64_t>(high - low) + 1;
        return low + static_cast<int64_t>(U32() % span);
    }
    uint32_t Pick(std::initializer_list<uint32_t> values) {
        const size_t index = Byte() % values.size();
        return *(values.begin() + index);
    }
    // Mostly small values near the interesting edges, sometimes any value.
    int32_t Edgy(int32_t low, int32_t high) {
        return Byte() % 4 == 0 ? I32() : static_cast<int32_t>(Range(low, high));
    }
    bool Exhausted() const { return position_ >= size_; }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t position_ = 0;
};

// Stand-ins, journal and DriverState back to their state at load; the
// journal off (faults and call counts still work).
void ResetEverything();
// The default board with the given geometry and depth, installed.
SimBoardDescription SmallBoard(uint32_t depth, uint32_t width, uint32_t height);
// Up to `most` faults: a function from the list, its nth call from now, a status.
void ScheduleFaults(FuzzInput &in, std::initializer_list<const char *> functions, int most);
bool Scheduled(const char *function);
// What the stand-ins hold, less what a refused release keeps (a board the
// library would not close, a signal it would not free).
std::string HeldBeyondRefusals();
// Opens the installed board and snaps a frame, or (one time in eight) leaves
// it closed; then sets the 8-bit view to a value from the input (*view).
// True when the board is open.
bool MaybeOpenAndSnap(FuzzInput &in, uint16_t *view);
// Stops the run with the reason when the condition fails.
void Require(bool condition, const char *what);
