// SPDX-License-Identifier: Apache-2.0
// The trust engine as the rest of the library uses it.
//
// One reduction:
//   SpkiContext context;
//   if (CreateContext(&context)) ...              // SPKI_ERR_NO_POOL
//   context.crypto = cryptoHandle;                // 0 without one
//   ToEngine(&context, aclExpression, &acl);     // or (buffer, length)
//   ... likewise certificates, key, tag, validity
//   Reduce(&context, acl, certs, key, tag, validity, &result);
//   PrintedLength(result) / PrintExpression(result, &position);
//   Release(&context, result);
//   DropEngineCopy(&context, acl); ...            // after printing
//   DestroyContext(&context);
//
// Tag comparison: IntersectLists and CompareLists over engine copies in a
// context of their own.
#pragma once

#include "engine/engine_copy.h"
#include "engine/errors.h"
#include "engine/pool.h"
#include "engine/printer.h"
#include "engine/reader.h"
#include "engine/records.h"
#include "engine/reduce.h"
#include "engine/refcount.h"
#include "engine/tags.h"
