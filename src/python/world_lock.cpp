// SPDX-License-Identifier: MIT
#include "python/world_lock.h"

namespace ambrevil::python {

bool SignalHandlerRaised() {
    pybind11::gil_scoped_acquire acquire;
    return PyErr_CheckSignals() != 0; // leaves its exception set
}

} // namespace ambrevil::python
