// SPDX-License-Identifier: Apache-2.0
// The search of revocation lists that Cert::CheckRevocation relies on. The
// revocation store installs its search here; until it has, every check
// reports VESK2_ERR_NOT_IMPLEMENTED, so a certificate comes out
// REVOCATION_UNCHECKED and never as not revoked.
#pragma once

#include <cstdint>

#include "platform/result.h"

namespace vesk2::sexp {
class DExpression;
class SExpression;
class TimeStamp;
}  // namespace vesk2::sexp

namespace vesk2::spki {

enum class RevocationMode : std::uint32_t {
    // The lists of revoked keys (list2), matched against a certificate's
    // subject; a hit is VESK2_ERR_KEY_REVOKED.
    Key = 0,
    // The lists of revoked certificates (list1), matched against the
    // certificate itself; a hit is VESK2_ERR_CERT_REVOKED.
    Certificate = 1,
};

// (mode, ACL root, CRL list, search tag or null, subject expression,
// period start or null, period end or null) -> 0, VESK2_ERR_CERT_REVOKED,
// VESK2_ERR_KEY_REVOKED, VESK2_ERR_CRL_NOT_FOUND, VESK2_ERR_NOT_AFTER or the
// code of a failure.
using RevocationFinder = vesk2::platform::Result (*)(RevocationMode mode, sexp::SExpression* acl,
                                                     sexp::SExpression* crls,
                                                     sexp::SExpression* tag,
                                                     sexp::DExpression* subject,
                                                     sexp::TimeStamp* start, sexp::TimeStamp* end);

// Installs the search and returns the one it replaces; null puts back the
// default, which checks nothing and returns VESK2_ERR_NOT_IMPLEMENTED.
RevocationFinder SetRevocationFinder(RevocationFinder finder);

// Runs the installed search.
vesk2::platform::Result RunRevocationFinder(RevocationMode mode, sexp::SExpression* acl,
                                            sexp::SExpression* crls, sexp::SExpression* tag,
                                            sexp::DExpression* subject, sexp::TimeStamp* start,
                                            sexp::TimeStamp* end);

}  // namespace vesk2::spki
