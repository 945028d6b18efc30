// Memory that a run may fail to get. A failed allocation is an error line of
// the caller, never an exception that ends the run: allocated() is the one
// place that catches std::bad_alloc.
#pragma once

#include <new>

namespace platform {

// Runs allocate (a resize, a reserve, a new); false when the memory could not be had.
template <typename Allocate>
bool allocated(Allocate&& allocate)
{
    try {
        allocate();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace platform
