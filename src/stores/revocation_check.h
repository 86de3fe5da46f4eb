// SPDX-License-Identifier: Apache-2.0
// Revocation checking of a certificate chain against the revocation lists a
// manifest carries and those in the store. A certificate whose subject key
// or whose own digest is revoked, or that names revocation lists of which no
// verified one is at hand, leaves the chain.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"
#include "spki/revocation_finder.h"

namespace vesk2::sexp {
class ByteBuffer;
class DExpression;
class SExpression;
class TimeStamp;
}  // namespace vesk2::sexp

namespace vesk2::stores {

// Reads the manifest's "(3:crl" element at the reader's position (each list
// must be valid at the time of signing, else VESK2_ERR_CRL_NOT_FOUND), runs
// CheckRevocations and
// removes every certificate whose status is not NOT_REVOKED from
// `certificates` (a list whose first element is a name atom). `statistics`
// receives the revocation piece of the telemetry text.
vesk2::platform::Result VerifyRevocations(sexp::SExpression* certificates,
                                          vesk2::sexp::ByteBuffer* reader, sexp::TimeStamp* start,
                                          sexp::TimeStamp* end,
                                          const sexp::TimeStamp* timeOfSigning,
                                          sexp::SExpression* acl, std::string* statistics);

// Sets the revocation status of every certificate of `certificates` from the
// stored lists and the manifest's lists `crls`, then offers the manifest's
// lists to the store. A list that is there twice (the same bytes, stored or
// in the manifest) is searched once and offered once; each copy in the
// manifest still has its digit in the statistics. 0, or the code of the
// store import (with an empty statistics text).
vesk2::platform::Result CheckRevocations(sexp::SExpression* certificates, sexp::SExpression* crls,
                                         sexp::TimeStamp* start, sexp::TimeStamp* end,
                                         sexp::SExpression* acl, std::string* statistics);

// Searches the lists of `crls` for `subject`: in key mode list2 of every
// list (VESK2_ERR_KEY_REVOKED when revoked), in certificate mode list1 of
// the lists whose tag is `tag` (VESK2_ERR_CERT_REVOKED when revoked before
// the period start; VESK2_ERR_CRL_NOT_FOUND when no verified list has a
// not-after; VESK2_ERR_NOT_AFTER when the newest ends before the period
// start and none overlaps the period). Each list is verified against `acl` before its items
// are read, once per sequence object (CrlSequence::VerifyOnce).
vesk2::platform::Result FindRevocation(spki::RevocationMode mode, sexp::SExpression* acl,
                                       sexp::SExpression* crls, sexp::SExpression* tag,
                                       sexp::DExpression* subject, sexp::TimeStamp* start,
                                       sexp::TimeStamp* end);

// Makes Cert::CheckRevocation search with FindRevocation. Every caller of
// Cert::CheckRevocation in the stores runs it first.
void InstallRevocationFinder();

}  // namespace vesk2::stores
