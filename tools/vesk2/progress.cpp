#include "progress.h"

namespace vesk2cli {

ProgressLine::ProgressLine(Vesk2ManifestContext* context) : context_(context) {}

ProgressLine::~ProgressLine() {}

}  // namespace vesk2cli
