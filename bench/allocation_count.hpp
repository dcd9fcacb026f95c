#pragma once

// Counts the heap allocations of a benchmark program, so that a bench can
// show that its hot path allocates nothing. Include it in the program's one
// source file: it replaces the global operator new and delete.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {

/** Allocations made through operator new since the program started. */
inline std::atomic<std::size_t> allocations{0};

} // namespace bench

// Not inlined, neither this nor the deletes: the compiler would otherwise pair
// malloc() and free() with the new- and delete-expressions it sees.
__attribute__((noinline)) void* operator new(std::size_t n)
{
	bench::allocations.fetch_add(1, std::memory_order_relaxed);
	if(void* p = std::malloc(n != 0 ? n : 1)) {
		return p;
	}
	throw std::bad_alloc();
}

__attribute__((noinline)) void operator delete(void* p) noexcept
{
	std::free(p);
}

__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept
{
	std::free(p);
}
