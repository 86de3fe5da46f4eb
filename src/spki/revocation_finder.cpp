// SPDX-License-Identifier: Apache-2.0
#include "spki/revocation_finder.h"

#include <atomic>

#include "vesk2.h"

namespace vesk2::spki {
using sexp::DExpression;
using sexp::SExpression;
using sexp::TimeStamp;

namespace {

// Keeps one process-wide search function in an atomic pointer that starts at a stub, so a check
// made before any installation fails with an error instead of passing.
platform::Result NotChecked(RevocationMode, SExpression*, SExpression*, SExpression*, DExpression*,
                            TimeStamp*, TimeStamp*) {
    return VESK2_ERR_NOT_IMPLEMENTED;
}

std::atomic<RevocationFinder> g_finder{NotChecked};

}  // namespace

RevocationFinder SetRevocationFinder(RevocationFinder finder) {
    // Null is mapped to the stub here, so the stored pointer is never null and RunRevocationFinder
    // can call it without a test.
    return g_finder.exchange(finder ? finder : NotChecked);
}

platform::Result RunRevocationFinder(RevocationMode mode, SExpression* acl, SExpression* crls,
                                     SExpression* tag, DExpression* subject, TimeStamp* start,
                                     TimeStamp* end) {
    return g_finder.load()(mode, acl, crls, tag, subject, start, end);
}

}  // namespace vesk2::spki
