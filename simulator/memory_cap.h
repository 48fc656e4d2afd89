// The memory of a stand-in library, counted and capped. Every container of
// the library's state allocates through CappedAllocator, which keeps the
// bytes they hold together and throws std::bad_alloc where an allocation
// would take them past the library's cap: the same failure as memory running
// out, so that tests reach the library's out-of-memory answers at will.
#pragma once

#include <stddef.h>

#include <limits>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace simmemory {

// The count and cap of one library, named by a tag type of its own.
template <typename Library>
struct Budget {
    static inline size_t held = 0;  // bytes its containers hold now
    static inline size_t cap = 0;   // 0: no cap
};

template <typename T, typename Library>
struct CappedAllocator {
    using value_type = T;

    CappedAllocator() noexcept = default;
    template <typename U>
    CappedAllocator(const CappedAllocator<U, Library> &) noexcept {}

    // Throws std::bad_alloc past the cap, as when memory is exhausted.
    T *allocate(size_t count) {
        if (count > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_alloc();
        const size_t bytes = count * sizeof(T);
        const size_t cap = Budget<Library>::cap;
        if (cap != 0 && (bytes > cap || Budget<Library>::held > cap - bytes)) {
            throw std::bad_alloc();
        }
        T *memory = std::allocator<T>().allocate(count);
        Budget<Library>::held += bytes;
        return memory;
    }
    void deallocate(T *memory, size_t count) noexcept {
        std::allocator<T>().deallocate(memory, count);
        Budget<Library>::held -= count * sizeof(T);
    }

    friend bool operator==(const CappedAllocator &, const CappedAllocator &) noexcept {
        return true;
    }
    friend bool operator!=(const CappedAllocator &, const CappedAllocator &) noexcept {
        return false;
    }
};

template <typename T, typename Library>
using Vector = std::vector<T, CappedAllocator<T, Library>>;

template <typename Key, typename Value, typename Library>
using Map =
    std::map<Key, Value, std::less<Key>, CappedAllocator<std::pair<const Key, Value>, Library>>;

}  // namespace simmemory
