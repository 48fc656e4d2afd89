// Vector kernels made whole for any run length, in the manner of libyuv's
// ANY wrappers. A level's vector body works in whole steps of a fixed number
// of pixels and is only ever given a multiple of that step; AnyLength gives
// the rest of the run (fewer pixels than a step) to a tail kernel of the
// same signature: the body of the level below made whole, or the scalar
// version. Neither part reads or writes past the run.
//
// Every kernel takes its pixel pointers first, then the count of pixels,
// then its parameters. Bytes lists, for each pointer in that order, its
// bytes per pixel, by which it moves on past the whole steps.
//
//   AnyLength<ShiftWordsToBytesKernel, 16, 2, 1>::Of<sse2::ShiftWordsToBytes,
//                                                   scalar::ShiftWordsToBytes>
//
// is the SSE2 kernel for every count: 16 pixels a step from 2-byte words to
// single bytes, the last count % 16 by the scalar reference.
//
// Aligned<kBody, kTail, kAlign> does the same for a body whose stores need
// the destination (the last pixel pointer) aligned to kAlign bytes, as
// streaming stores do: the tail kernel also takes the first pixels, up to
// where the destination meets such a boundary, then the body takes the whole
// steps from there and the tail the rest. A destination that no whole number
// of pixels takes to a boundary (two-byte pixels at an odd address) goes to
// the tail kernel whole.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <tuple>
#include <type_traits>
#include <utility>

template <typename Signature, size_t kStep, size_t... kBytes>
struct AnyLength;

template <typename... Args, size_t kStep, size_t... kBytes>
struct AnyLength<void(Args...), kStep, kBytes...> {
    static_assert(kStep > 0, "a step of at least one pixel");
    static constexpr size_t kPointers = sizeof...(kBytes);
    static_assert(kPointers < sizeof...(Args), "the pixel pointers, then the count");

    template <void (*kBody)(Args...), void (*kTail)(Args...)>
    static void Of(Args... args) {
        constexpr std::index_sequence_for<Args...> kEach{};
        const size_t count = std::get<kPointers>(std::forward_as_tuple(args...));
        const size_t whole = count - count % kStep;
        if (whole != 0) Call<kBody>(kEach, 0, whole, args...);
        if (whole != count) Call<kTail>(kEach, whole, count - whole, args...);
    }

    template <void (*kBody)(Args...), void (*kTail)(Args...), size_t kAlign>
    static void Aligned(Args... args) {
        static_assert(kAlign != 0 && (kAlign & (kAlign - 1)) == 0, "a power of two");
        constexpr std::index_sequence_for<Args...> kEach{};
        const auto arguments = std::forward_as_tuple(args...);
        const size_t count = std::get<kPointers>(arguments);
        const uintptr_t at = reinterpret_cast<uintptr_t>(std::get<kPointers - 1>(arguments));
        // Pixels of kDestinationBytes = kShared x an odd number take the
        // destination to the next boundary where it lies on a multiple of
        // kShared, the part of kAlign that the pixel size shares; the odd
        // rest is invertible modulo kAlign / kShared. Elsewhere no number of
        // pixels reaches a boundary, and the tail kernel takes the run.
        constexpr size_t kShared = kDestinationBytes & (~kDestinationBytes + 1) & (kAlign - 1);
        static_assert(kShared != 0, "pixels smaller than the alignment");
        constexpr size_t kModulus = kAlign / kShared;
        constexpr size_t kInverse = InverseModulo(kDestinationBytes / kShared, kModulus);
        const size_t missing = (kAlign - at % kAlign) % kAlign;
        const size_t head = missing / kShared * kInverse % kModulus;
        if (missing % kShared != 0 || count < head + kStep) {
            kTail(args...);
            return;
        }
        const size_t whole = (count - head) - (count - head) % kStep;
        if (head != 0) Call<kTail>(kEach, 0, head, args...);
        Call<kBody>(kEach, head, whole, args...);
        if (head + whole != count) Call<kTail>(kEach, head + whole, count - head - whole, args...);
    }

  private:
    static constexpr size_t kDestinationBytes = std::get<kPointers - 1>(std::make_tuple(kBytes...));

    // The x below modulus (a power of two) with value * x = 1 modulo it;
    // value is odd.
    static constexpr size_t InverseModulo(size_t value, size_t modulus) {
        if (modulus == 1) return 0;
        for (size_t x = 1; x < modulus; ++x) {
            if (value * x % modulus == 1) return x;
        }
        return 1;
    }

    // Argument kIndex of the part of the run that starts at pixel first and
    // has count pixels.
    template <size_t kIndex, typename Arg>
    static Arg Value(Arg arg, size_t first, size_t count) {
        if constexpr (kIndex < kPointers) {
            constexpr size_t kBytesOf[] = {kBytes...};
            return arg + kBytesOf[kIndex] * first;
        } else if constexpr (kIndex == kPointers) {
            static_assert(std::is_same_v<Arg, size_t>, "the count follows the pointers");
            return count;
        } else {
            return arg;
        }
    }

    template <void (*kKernel)(Args...), size_t... kIndex>
    static void Call(std::index_sequence<kIndex...>, size_t first, size_t count, Args... args) {
        kKernel(Value<kIndex, Args>(args, first, count)...);
    }
};
