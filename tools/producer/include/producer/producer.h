// SPDX-License-Identifier: Apache-2.0
// The producer toolkit in one include.
#pragma once

#include "producer/acl.h"
#include "producer/cert.h"
#include "producer/certfile.h"
#include "producer/crl.h"
#include "producer/error.h"
#include "producer/files.h"
#include "producer/hash.h"
#include "producer/keys.h"
#include "producer/manifest.h"
#include "producer/sexp.h"
#include "producer/signature.h"
#include "producer/timestamp.h"
#include "producer/token.h"
