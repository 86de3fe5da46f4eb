// The certificate, revocation-list and initialization commands of the vesk2
// tool: `cert show|verify|find`, `crl show|verify|find|import` and `init`.
#pragma once

#include "cli_args.h"

namespace vesk2cli {

// Each returns the exit status: 0 when the library's result is 0, 1
// otherwise; a usage error is thrown as UsageError.
int CertCommand(Args& args, bool json);
int CrlCommand(Args& args, bool json);
int InitCommand(Args& args, bool json);

}  // namespace vesk2cli
